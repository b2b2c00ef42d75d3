// The results record of a run: made by the calculation, and made again from
// the run's data files by the same code, against values worked out here.

#include "DataFileRun.h"
#include "ScriptedServices.h"

#include "common/Conversions.h"
#include "output/Calculation.h"
#include "output/DataFileReader.h"
#include "output/RunRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace tarnwick::testing {
namespace {

// Infinity for the limits in MachineMeans, so that no finite need of a run can exceed them and the
// plan does not depend on the machine the test runs on.
constexpr double plenty = std::numeric_limits<double>::infinity();

// What is typed for a run and the times expected of it, worked out by hand so that they do not
// come from the code under test.
struct RecordCase {
    std::string name;
    FieldTexts typed;
    int stopAfter;           // offsets before a stop; 0 for none
    double lastStepTime;     // s, worked out from tmax / tinc, halves to even
    double lastSavedTime;    // s, the last step savetime keeps; NaN for none
    bool lastAreaRowIsFinal; // savetime divides the number of steps
};

void PrintTo(const RecordCase &c, std::ostream *os) {
    *os << c.name;
}

const double none = std::numeric_limits<double>::quiet_NaN();

// Among the typed texts the fifth is tinc, the sixth tmax and the ninth savetime. A change to one
// of them needs the expected times worked out anew.
const RecordCase recordCases[] = {
    // 75 / 30 = 2.5 steps: 2, the last at 60 s.
    {"half_rounded_down",
     {"6", "10000000", "0.01", "0.00125", "30", "75", "3", "1", "1"},
     0,
     60,
     60,
     true},
    // 70 / 20 = 3.5 steps: 4, the last at 80 s, kept by savetime 2.
    {"half_rounded_up",
     {"5", "10000000", "0.01", "0.00125", "20", "70", "3", "1", "2"},
     0,
     80,
     80,
     true},
    // Times count down from -10 s: 9.5 steps, 10, the last at -100 s.
    {"negative_times",
     {"5", "10000000", "0.01", "0.00125", "-10", "-95", "3", "1", "1"},
     0,
     -100,
     -100,
     true},
    // 10 steps, savetime 3 keeps 3, 6 and 9: the last row is at 90 s.
    {"savetime_skips_last",
     {"7", "10000000", "0.01", "0.00125", "10", "100", "3", "1", "3"},
     0,
     100,
     90,
     false},
    {"aborted",
     {"30", "10000000", "0.01", "0.00125", "1", "300", "3", "1", "1"},
     2,
     300,
     300,
     true},
};

class StopAfter : public CalculationHooks {
  public:
    explicit StopAfter(int offsets) : offsets_(offsets) {}
    // Keeps the latest index reported, not a count of calls.
    void offsetWritten(int xIndex) override { written_ = xIndex; }
    // With 0 offsets it never asks for a stop. With 2 it asks once an index of 2 or more has been
    // reported.
    bool stopRequested() override { return offsets_ > 0 && written_ >= offsets_; }

  private:
    int offsets_;
    int written_ = 0;
};

// The four results from the final areas, apart from the core's code.
ResultSummary workedOut(const std::vector<double> &finalArea) {
    ResultSummary s;
    // Below any area, so the first offset wins even with an area of 0. An empty list leaves both
    // best areas at -1.
    s.bestArea = -1;
    s.bestWeightedArea = -1;
    for (std::size_t x = 0; x < finalArea.size(); ++x) {
        // Offset 0 always weighs 0. Areas 5, 4 and 3 give 0, 25.13272 and 37.69908: the best
        // offset is 0, the best weighted one 2. The short value of pi and the order of the factors
        // matter, as the results are compared exactly.
        const double weighted = finalArea[x] * 2 * 3.14159 * static_cast<double>(x);
        // Strictly greater, here and below, so that of equal areas the smallest offset is kept.
        if (finalArea[x] > s.bestArea) {
            s.bestArea = finalArea[x];
            s.bestOffset = static_cast<int>(x);
        }
        if (weighted > s.bestWeightedArea) {
            s.bestWeightedArea = weighted;
            s.bestWeightedOffset = static_cast<int>(x);
        }
    }
    return s;
}

// No tolerance: even a difference in the last bit fails.
void expectSummary(const ResultSummary &got, const ResultSummary &expected) {
    EXPECT_EQ(got.bestOffset, expected.bestOffset);
    EXPECT_EQ(got.bestArea, expected.bestArea);
    EXPECT_EQ(got.bestWeightedOffset, expected.bestWeightedOffset);
    EXPECT_EQ(got.bestWeightedArea, expected.bestWeightedArea);
}

class RecordOfRun : public ::testing::TestWithParam<RecordCase> {};

// Carries out a run, checks its record against the hand-made times and areas, then builds the
// record again from the files alone and checks that one in the same way.
TEST_P(RecordOfRun, EqualsWhatTheRunAndItsFilesGive) {
    const RecordCase &c = GetParam();
    const MachineMeans means{1, true, plenty, [](const std::string &) { return plenty; }};
    // planRun returns a variant. If it holds anything but a plan, std::get throws and the test
    // fails here.
    const RunPlan plan = std::get<RunPlan>(planRun(c.typed, means));
    ScratchFolder folder;
    ScriptedServices services;
    // The order counts: the first name is for the ProfileFile, the second for the AreaFile, and
    // both are read back below under these names.
    services.names = {folder / "profile.dat", folder / "area.dat"};
    RunDataFiles files(services);
    GrowthTables tables(plan.parameters);
    StopAfter hooks(c.stopAfter);
    const RunRecord made = carryOut(plan, tables, files, hooks).record;

    // The time of the last step, whether it was saved or not: 100 s for "savetime_skips_last",
    // though its last row is at 90 s.
    EXPECT_EQ(made.finalTime, c.lastStepTime);
    ASSERT_EQ(made.lastSaved.has_value(), !std::isnan(c.lastSavedTime));
    EXPECT_EQ(*made.lastSaved, c.lastSavedTime);
    EXPECT_EQ(made.lastAreaRowIsFinal, c.lastAreaRowIsFinal);

    const DataFileRead<ProfileData> profile = readProfileFile(folder / "profile.dat", 1);
    ASSERT_TRUE(profile.data) << profile.error.message();
    if (c.stopAfter > 0) {
        EXPECT_EQ(made.outcome, SweepOutcome::aborted);
        EXPECT_FALSE(made.hasResults());
        // An aborted run is rebuilt from its ProfileFile alone, with a null pointer for the
        // AreaFile.
        const RunRecord read = recordOfFiles(&*profile.data, nullptr);
        EXPECT_EQ(read.outcome, SweepOutcome::aborted);
        EXPECT_FALSE(read.hasResults());
        // At least, not exactly: the stop is a request, and the run may finish more offsets before
        // it ends.
        EXPECT_GE(read.offsetsDone, c.stopAfter);
        return;
    }
    ASSERT_EQ(made.outcome, SweepOutcome::completed);
    // The areas straight from the tables of the run, at full precision, as the measure for the
    // record.
    std::vector<double> finalArea;
    for (int x = 0; x < tables.finalArea.size(); ++x)
        finalArea.push_back(tables.finalArea[x]);
    ASSERT_TRUE(made.hasResults());
    EXPECT_EQ(made.finalArea, finalArea);
    expectSummary(*made.summary, workedOut(finalArea));
    EXPECT_EQ(made.texts->txtmarea,
              alignRight(formatNumber(made.summary->bestArea, NumberPattern::Exponent), 8));

    const DataFileRead<AreaData> area = readAreaFile(folder / "area.dat");
    ASSERT_TRUE(area.data) << area.error.message();
    const RunRecord read = recordOfFiles(&*profile.data, &*area.data);
    EXPECT_EQ(read.outcome, SweepOutcome::completed);
    EXPECT_EQ(read.finalTime, c.lastStepTime);
    EXPECT_EQ(read.lastSaved, made.lastSaved);
    EXPECT_EQ(read.lastAreaRowIsFinal, c.lastAreaRowIsFinal);
    // The files give results only if the last area row belongs to the last step. With savetime 3
    // and 10 steps the areas at 100 s are in no row, so the rebuilt record has none.
    ASSERT_EQ(read.hasResults(), c.lastAreaRowIsFinal);
    if (!c.lastAreaRowIsFinal)
        return;
    // From the 15 digits the file prints.
    std::vector<double> printed;
    // Printing and reading back drops what lies beyond the printed digits, so the areas from the
    // file are held against values that went the same way, and their summary is worked out from
    // these.
    for (const double a : finalArea)
        printed.push_back(toNumber(numberText(a)));
    EXPECT_EQ(read.finalArea, printed);
    expectSummary(*read.summary, workedOut(printed));
    // The displayed texts must agree with those of the run itself, although they come from rounded
    // areas.
    EXPECT_EQ(read.texts->txtmostprob, made.texts->txtmostprob);
    EXPECT_EQ(read.texts->txtm2prob, made.texts->txtm2prob);
    // The AreaFile alone gives the same.
    const RunRecord alone = recordOfFiles(nullptr, &*area.data);
    ASSERT_TRUE(alone.hasResults());
    expectSummary(*alone.summary, *read.summary);
}

INSTANTIATE_TEST_SUITE_P(Runs, RecordOfRun, ::testing::ValuesIn(recordCases),
                         [](const auto &info) { return info.param.name; });

// Takes the offsets a run hands over beside or instead of its files.
class CollectingSink : public GrownOffsetSink {
  public:
    // Copies single numbers and keeps no reference to the arguments. Nothing is locked, so the
    // calls must come one at a time even when several threads grow the offsets.
    void offsetGrown(std::int16_t xoffset, const std::vector<float> &,
                     const std::vector<double> &totalAreas,
                     const ProfileSection &section) override {
        offsets.push_back(xoffset);
        // The last entry is the area at the end of the run, which the test compares with finalArea
        // of the record. The list must not be empty.
        finalAreas.push_back(totalAreas.back());
        firstRadii.push_back(section.radiusAt(0, 1));
    }
    std::vector<int> offsets;
    std::vector<double> finalAreas;
    std::vector<double> firstRadii;
};

// How a run is carried out; the typed fields are the same for all cases.
struct SinkCase {
    std::string name;
    int threads;
    bool withFiles;
};

void PrintTo(const SinkCase &c, std::ostream *os) {
    *os << c.name;
}

class ArraysSink : public ::testing::TestWithParam<SinkCase> {};

// The same record and final areas, in offset order, whether the data files
// are written or not and on however many threads.
TEST_P(ArraysSink, TakesEveryOffsetInOrderAsTheFilesDo) {
    const SinkCase &c = GetParam();
    // 300 / 10 = 30 steps, and savetime 3 divides them, so the last step is also a saved one.
    const FieldTexts typed{"12", "10000000", "0.01", "0.00125", "10", "300", "3", "1", "3"};
    const MachineMeans one{1, true, plenty, [](const std::string &) { return plenty; }};
    // The reference run: one thread, with data files and without a sink.
    const RunPlan single = std::get<RunPlan>(planRun(typed, one));
    ScratchFolder folder;
    ScriptedServices services;
    services.names = {folder / "p.dat", folder / "a.dat"};
    RunDataFiles reference(services);
    GrowthTables referenceTables(single.parameters);
    CalculationHooks plain;
    const RunRecord expected = carryOut(single, referenceTables, reference, plain).record;

    const MachineMeans means{c.threads, true, plenty, [](const std::string &) { return plenty; }};
    const RunPlan plan = std::get<RunPlan>(planRun(typed, means));
    GrowthTables tables(plan.parameters);
    CollectingSink sink;
    ScriptedServices moreServices;
    // Other names than the reference run's, so that its files remain for the comparison at the
    // end.
    moreServices.names = {folder / "q.dat", folder / "b.dat"};
    RunDataFiles files(moreServices);
    const RunRecord got =
        carryOut(plan, tables, c.withFiles ? &files : nullptr, plain, &sink).record;
    ASSERT_TRUE(got.hasResults());
    // Compared exactly: the number of threads must not change even the last bit of an area.
    EXPECT_EQ(got.finalArea, expected.finalArea);
    expectSummary(*got.summary, *expected.summary);
    EXPECT_EQ(sink.finalAreas, expected.finalArea);
    ASSERT_EQ(sink.offsets.size(), static_cast<std::size_t>(plan.parameters.offsetCount));
    // The sink stored the offsets as they came, so this checks the order of the calls and that
    // none is missing or doubled.
    for (std::size_t x = 0; x < sink.offsets.size(); ++x)
        EXPECT_EQ(sink.offsets[x], static_cast<int>(x));
    if (c.withFiles) {
        // Byte for byte, so sections written out of order by four threads would show here.
        EXPECT_EQ(fileContents(folder / "q.dat"), fileContents(folder / "p.dat"));
        EXPECT_EQ(fileContents(folder / "b.dat"), fileContents(folder / "a.dat"));
    } else {
        // A run without files must not ask for a file name either.
        EXPECT_TRUE(moreServices.dialogCalls.empty());
    }
}

// One thread with files is left out, as the reference run in the test is just that.
INSTANTIATE_TEST_SUITE_P(Runs, ArraysSink,
                         ::testing::Values(SinkCase{"one_thread_no_files", 1, false},
                                           SinkCase{"four_threads_no_files", 4, false},
                                           SinkCase{"four_threads_with_files", 4, true}),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace tarnwick::testing
