#include "model/OffsetSweep.h"
#include "ModelFixture.h"
#include "common/Conversions.h"
#include "model/SectorGrowth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

using testing::defaultFields;
using testing::parametersFrom;

// Records every hook as a short text, so order and arguments can be compared.
class Recorder : public SweepObserver {
  public:
    void offsetStarted(std::int16_t xoffset) override {
        add("offsetStarted " + numberText(xoffset));
    }
    void stepStarted(int step, float t) override {
        add("stepStarted " + std::to_string(step) + " " + numberText(t));
        times.push_back(numberText(t));
    }
    void directionDone(int step, std::int16_t i, float, double) override {
        ++directions;
        last = "directionDone " + std::to_string(step) + " " + numberText(i);
    }
    void stepDone(int step, float t, double area) override {
        add("stepDone " + std::to_string(step) + " " + numberText(t));
        areas.push_back(area);
    }
    void offsetDone(int xIndex, std::int16_t xoffset) override {
        add("offsetDone " + std::to_string(xIndex) + " " + numberText(xoffset));
    }

    std::vector<std::string> calls;
    std::vector<std::string> times;
    std::vector<double> areas;
    std::string last;
    long directions = 0;

  private:
    void add(std::string call) {
        calls.push_back(call);
        last = std::move(call);
    }
};

SweepOutcome sweep(const RunParameters &p, GrowthTables &t, SweepObserver &o) {
    const std::int16_t noAbort = 0;
    return runOffsetSweep(p, t, o, noAbort, [] {});
}

TEST(OffsetSweep, DefaultsRunTenOffsetsOfTenStepsInOrder) {
    const RunParameters p = parametersFrom(defaultFields());
    GrowthTables t(p);
    Recorder r;
    ASSERT_EQ(sweep(p, t, r), SweepOutcome::completed);

    std::vector<std::string> expected;
    for (int x = 0; x < 10; ++x) {
        expected.push_back("offsetStarted " + std::to_string(x));
        for (int s = 1; s <= 10; ++s) {
            expected.push_back("stepStarted " + std::to_string(s) + " " + std::to_string(30 * s));
            expected.push_back("stepDone " + std::to_string(s) + " " + std::to_string(30 * s));
        }
        expected.push_back("offsetDone " + std::to_string(x + 1) + " " + std::to_string(x));
    }
    EXPECT_EQ(r.calls, expected);
    EXPECT_EQ(r.directions, 10 * 10 * 180);

    for (int x = 0; x < 10; ++x) {
        EXPECT_GT(t.finalArea[x], 0.0);
        EXPECT_EQ(t.finalArea[x], r.areas[static_cast<std::size_t>(10 * x + 9)]);
    }
    // At the centre every sector stops at about 5.12 nm: 180 sectors of one
    // degree, doubled, make a disc of that radius.
    EXPECT_NEAR(t.finalArea[0], 3.14159265359 * 5.12184 * 5.12184, 1e-3);
}

TEST(OffsetSweep, TimesAccumulateInSinglePrecision) {
    FieldTexts f = defaultFields();
    f.corralradius = "2";
    f.tinc = "0.1";
    f.tmax = "1";
    const RunParameters p = parametersFrom(f);
    GrowthTables t(p);
    Recorder r;
    sweep(p, t, r);
    const std::vector<std::string> oneOffset{"0.1", "0.2", "0.3",       "0.4",       "0.5",
                                             "0.6", "0.7", "0.8000001", "0.9000001", "1"};
    std::vector<std::string> bothOffsets = oneOffset;
    bothOffsets.insert(bothOffsets.end(), oneOffset.begin(), oneOffset.end());
    EXPECT_EQ(r.times, bothOffsets);
}

TEST(OffsetSweep, SingleStepRecordsItsAreaAsFinal) {
    FieldTexts f = defaultFields();
    f.corralradius = "1.5";
    f.tmax = "30";
    const RunParameters p = parametersFrom(f);
    GrowthTables t(p);
    Recorder r;
    sweep(p, t, r);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"offsetStarted 0", "stepStarted 1 30",
                                                 "stepDone 1 30", "offsetDone 1 0"}));
    EXPECT_EQ(t.finalArea[0], r.areas.at(0));
}

TEST(OffsetSweep, TotalAreaNeverExceedsTheCorral) {
    // In a 1 nm corral the nucleus fills the corral: twice 180 sectors of
    // alpha / 2 is the corral area up to rounding, and the clamp keeps it there.
    FieldTexts f = defaultFields();
    f.corralradius = "1";
    const RunParameters p = parametersFrom(f);
    GrowthTables t(p);
    Recorder r;
    sweep(p, t, r);
    for (double area : r.areas) {
        EXPECT_LE(area, p.corralArea);
        EXPECT_NEAR(area, p.corralArea, 1e-12);
    }
}

TEST(OffsetSweep, SameAreasAsGrowingEachSectorOnItsOwn) {
    // The sweep computes each sector's geometry once per offset; the values
    // must be the very bits growSector computes afresh at every step.
    FieldTexts f = defaultFields();
    f.corralradius = "4.5";
    const RunParameters p = parametersFrom(f);
    GrowthTables swept(p);
    Recorder r;
    sweep(p, swept, r);

    GrowthTables alone(p);
    for (std::int16_t x = 0; x < p.offsetCount; ++x) {
        double sum = 0;
        for (int s = 1; s <= p.stepCount; ++s) {
            sum = 0;
            for (std::int16_t i = 1; i <= directionCount; ++i) {
                growSector(p, alone, x, s, i);
                sum = sum + alone.aggregateSectorArea[i];
            }
        }
        const double area = std::min(2 * sum, p.corralArea);
        EXPECT_EQ(std::memcmp(&area, &swept.finalArea[x], sizeof area), 0) << "xoffset " << x;
    }
}

// Every radius by step and direction, and every step's time and total area.
struct Hooks : SweepObserver {
    explicit Hooks(const RunParameters &p)
        : radii(static_cast<std::size_t>(p.stepCount) * directionCount, -1.0) {}
    void directionDone(int step, std::int16_t i, float, double radius) override {
        radii[static_cast<std::size_t>(step - 1) * directionCount +
              static_cast<std::size_t>(i - 1)] = radius;
    }
    void stepStarted(int, float t) override { started.push_back(t); }
    void stepDone(int, float t, double area) override {
        times.push_back(t);
        areas.push_back(area);
    }
    std::vector<double> radii;
    std::vector<float> started, times;
    std::vector<double> areas;
};

void expectPartsGiveTheWholeOffsetsBits(const RunParameters &p) {
    const std::atomic<bool> noStop{false};
    for (const std::int16_t xoffset : {0, 7, 19}) {
        Hooks whole(p);
        OffsetGrowthTables t(p);
        ASSERT_TRUE(growOffset(p, xoffset, t, whole, noStop));
        for (const int perPart : {1, 7, 45, 180}) {
            SCOPED_TRACE("xoffset " + std::to_string(xoffset) + ", parts of " +
                         std::to_string(perPart));
            Hooks parts(p);
            SectorAreaTable areas(p.stepCount);
            // Last part first, each into tables of its own.
            for (int first = (directionCount - 1) / perPart * perPart + 1; first >= 1;
                 first -= perPart) {
                OffsetGrowthTables own(p);
                const int last = std::min(directionCount, first + perPart - 1);
                ASSERT_TRUE(growDirections(p, xoffset, static_cast<std::int16_t>(first),
                                           static_cast<std::int16_t>(last), own, areas, parts,
                                           noStop));
            }
            sumSectorAreas(p, areas, parts);
            EXPECT_EQ(std::memcmp(parts.radii.data(), whole.radii.data(),
                                  whole.radii.size() * sizeof(double)),
                      0);
            EXPECT_EQ(parts.started, whole.started);
            EXPECT_EQ(parts.times, whole.times);
            EXPECT_EQ(std::memcmp(parts.areas.data(), whole.areas.data(),
                                  whole.areas.size() * sizeof(double)),
                      0);
        }
    }
}

// Directions grown apart, a part at a time in any order, give the bits of
// the offset grown whole: the same radius for each step and direction, the
// same total areas, summed in the sweep's order.
TEST(OffsetSweep, DirectionsGrownInPartsGiveTheWholeOffsetsBits) {
    FieldTexts f = defaultFields();
    f.corralradius = "20";
    f.tmax = "900"; // 30 steps: some directions reach half their wall distance
    FieldTexts crowded = f;
    crowded.conc = "100"; // most sectors fill up to the wall and leave no free area
    for (const FieldTexts &fields : {f, crowded})
        expectPartsGiveTheWholeOffsetsBits(parametersFrom(fields));
}

TEST(OffsetSweep, DirectionsGrownInPartsStopWhenAsked) {
    const RunParameters p = parametersFrom(defaultFields());
    const std::atomic<bool> stop{true};
    Hooks hooks(p);
    OffsetGrowthTables t(p);
    SectorAreaTable areas(p.stepCount);
    EXPECT_FALSE(growDirections(p, 0, 1, 10, t, areas, hooks, stop));
    // The step under way ends; no later step begins.
    EXPECT_NE(hooks.radii[9], -1.0);
    EXPECT_EQ(hooks.radii[directionCount], -1.0);
}

// Sets the abort flag during the yield after one chosen direction, as the
// Abort command does from the window's event processing.
class AbortAt : public Recorder {
  public:
    AbortAt(std::int16_t xoffset, int step, std::int16_t thetaIndex, std::int16_t &flag)
        : x_(xoffset), step_(step), theta_(thetaIndex), flag_(flag) {}
    void offsetStarted(std::int16_t xoffset) override {
        current_ = xoffset;
        Recorder::offsetStarted(xoffset);
    }
    void directionDone(int step, std::int16_t i, float theta, double radius) override {
        Recorder::directionDone(step, i, theta, radius);
        armed = current_ == x_ && step == step_ && i == theta_;
    }
    void yield() {
        if (armed)
            flag_ = 1;
    }
    bool armed = false;

  private:
    std::int16_t x_;
    int step_;
    std::int16_t theta_;
    std::int16_t current_ = -1;
    std::int16_t &flag_;
};

TEST(OffsetSweep, AbortStopsRightAfterTheDirectionUnderWay) {
    const RunParameters p = parametersFrom(defaultFields());
    GrowthTables complete(p);
    Recorder all;
    sweep(p, complete, all);

    GrowthTables t(p);
    std::int16_t abortRequested = 0;
    AbortAt r(2, 4, 37, abortRequested);
    const SweepOutcome outcome = runOffsetSweep(p, t, r, abortRequested, [&r] { r.yield(); });

    EXPECT_EQ(outcome, SweepOutcome::aborted);
    EXPECT_EQ(r.last, "directionDone 4 37");
    EXPECT_EQ(r.directions, 2 * 10 * 180 + 3 * 180 + 37);
    EXPECT_EQ(r.calls.back(), "stepStarted 4 120");
    EXPECT_EQ(t.finalArea[0], complete.finalArea[0]);
    EXPECT_EQ(t.finalArea[1], complete.finalArea[1]);
    for (int x = 2; x < 10; ++x)
        EXPECT_EQ(t.finalArea[x], 0.0) << "xoffset " << x;
}

// Every hook with its arguments' bits, in order.
struct BitRecorder : SweepObserver {
    void offsetStarted(std::int16_t xoffset) override { add("offsetStarted", xoffset); }
    void stepStarted(int step, float t) override { add("stepStarted", step, t); }
    void directionDone(int step, std::int16_t i, float theta, double radius) override {
        add("directionDone", step, i, theta, radius);
    }
    void stepDone(int step, float t, double area) override { add("stepDone", step, t, area); }
    void offsetDone(int xIndex, std::int16_t xoffset) override {
        add("offsetDone", xIndex, xoffset);
    }
    template <class... Values> void add(const char *hook, Values... values) {
        std::string call = hook;
        ((call += " " + std::to_string(values)), ...);
        (appendBits(call, values), ...);
        calls.push_back(std::move(call));
    }
    template <class Value> static void appendBits(std::string &call, Value v) {
        call.append(reinterpret_cast<const char *>(&v), sizeof v);
    }
    std::vector<std::string> calls;
};

// The sweep that grows a step's directions together gives the hooks of the
// one that yields after every direction, argument for argument and bit for
// bit, and the same final areas, with either lanes.
TEST(OffsetSweep, StepByStepGivesTheSameHooksAndBits) {
    FieldTexts f = defaultFields();
    f.corralradius = "12";
    f.tmax = "900";
    FieldTexts crowded = f;
    crowded.conc = "100";
    for (const FieldTexts &fields : {f, crowded}) {
        const RunParameters p = parametersFrom(fields);
        GrowthTables direction(p);
        BitRecorder oneByOne;
        sweep(p, direction, oneByOne);

        GrowthTables stepped(p);
        BitRecorder together;
        EXPECT_EQ(runOffsetSweepByStep(p, stepped, together, [] { return false; }),
                  SweepOutcome::completed);
        ASSERT_EQ(together.calls.size(), oneByOne.calls.size());
        for (std::size_t k = 0; k < together.calls.size(); ++k)
            ASSERT_EQ(together.calls[k], oneByOne.calls[k]) << "hook " << k;
        for (int x = 0; x < p.offsetCount; ++x)
            EXPECT_EQ(std::memcmp(&stepped.finalArea[x], &direction.finalArea[x], sizeof(double)),
                      0)
                << "xoffset " << x;
    }
}

TEST(OffsetSweep, StepByStepStopsAfterTheStepUnderWay) {
    const RunParameters p = parametersFrom(defaultFields());
    GrowthTables t(p);
    Recorder r;
    int steps = 0;
    // The stop comes during offset 2's fourth step.
    const SweepOutcome outcome = runOffsetSweepByStep(p, t, r, [&] { return ++steps == 24; });
    EXPECT_EQ(outcome, SweepOutcome::aborted);
    EXPECT_EQ(r.directions, 2 * 10 * 180 + 4 * 180);
    EXPECT_EQ(r.calls.back(), "stepStarted 4 120");
    EXPECT_NE(t.finalArea[1], 0.0);
    EXPECT_EQ(t.finalArea[2], 0.0);
}

} // namespace
} // namespace tarnwick
