#include "model/OffsetSweep.h"
#include "ModelFixture.h"
#include "common/Conversions.h"
#include "model/SectorGrowth.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tarnwick
