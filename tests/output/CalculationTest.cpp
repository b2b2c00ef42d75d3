// The run path every front end shares: which runs it refuses and why, how
// many threads it grows a run on, the memory it counts, and a run carried out
// through its hooks on one thread and on several.

#include "DataFileRun.h"
#include "ScriptedServices.h"

#include "output/Calculation.h"
#include "output/LineWriter.h"
#include "output/ParallelSweep.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace tarnwick::testing {
namespace {

constexpr double plenty = std::numeric_limits<double>::infinity();

MachineMeans means(int threads, bool askedFor, double freeMemory = plenty) {
    return {threads, askedFor, freeMemory, [](const std::string &) { return plenty; }};
}

// R 50, tinc 1, tmax 1000: 9 million directions, work for every core.
FieldTexts largeRun() {
    return {"50", "10000000", "0.01", "0.00125", "1", "1000", "3", "1", "1"};
}

struct RefusalCase {
    std::string name;
    FieldTexts typed;
    double freeMemory;
    RunRefusal::Reason reason;
    InputField field;
    std::string messageStart;
};

void PrintTo(const RefusalCase &c, std::ostream *os) {
    *os << c.name;
}

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, NameTheReasonTheFrontEndsShow) {
    const RefusalCase &c = GetParam();
    const auto admission = planRun(c.typed, means(1, true, c.freeMemory));
    ASSERT_TRUE(std::holds_alternative<RunRefusal>(admission));
    const RunRefusal &refusal = std::get<RunRefusal>(admission);
    EXPECT_EQ(refusal.reason, c.reason);
    if (c.reason == RunRefusal::Reason::limits) {
        EXPECT_EQ(refusal.field, c.field);
    }
    EXPECT_TRUE(refusal.message.starts_with(c.messageStart)) << refusal.message;
}

FieldTexts withText(std::string FieldTexts::*field, std::string text) {
    FieldTexts typed = defaultFields();
    typed.*field = std::move(text);
    return typed;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"radiusNoNumber", withText(&FieldTexts::corralradius, "ten"), plenty,
                    RunRefusal::Reason::limits, InputField::corralradius, "Corral Radius"},
        RefusalCase{"saveTimeEmpty", withText(&FieldTexts::savetime, ""), plenty,
                    RunRefusal::Reason::limits, InputField::savetime, ""},
        RefusalCase{"densityZero", withText(&FieldTexts::xtaldensity, "0"), plenty,
                    RunRefusal::Reason::limits, InputField::xtaldensity, "Crystal Density"},
        // The limits come first: a bad field is named even on a full machine.
        RefusalCase{"limitsBeforeMemory", withText(&FieldTexts::tinc, "0"), 1.0,
                    RunRefusal::Reason::limits, InputField::tinc, ""},
        RefusalCase{"memory", defaultFields(), 1000.0, RunRefusal::Reason::memory,
                    InputField::corralradius, "The calculation was not started: it needs about"}),
    [](const auto &info) { return info.param.name; });

struct ThreadsCase {
    std::string name;
    FieldTexts typed;
    int threads;
    bool askedFor;
    int expected;
};

void PrintTo(const ThreadsCase &c, std::ostream *os) {
    *os << c.name;
}

class ThreadChoice : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(ThreadChoice, OneThreadWhenThreadsCostMoreThanTheyGive) {
    const ThreadsCase &c = GetParam();
    const auto admission = planRun(c.typed, means(c.threads, c.askedFor));
    ASSERT_TRUE(std::holds_alternative<RunPlan>(admission));
    EXPECT_EQ(std::get<RunPlan>(admission).threads, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadChoice,
    ::testing::Values(
        // 18,000 directions: well under a millisecond of work.
        ThreadsCase{"defaultsOnAllCores", defaultFields(), 15, false, 1},
        ThreadsCase{"largeOnAllCores", largeRun(), 15, false, 15},
        ThreadsCase{"defaultsAskedForFour", defaultFields(), 4, true, 4},
        ThreadsCase{"askedForOne", largeRun(), 1, true, 1},
        // An offset's directions are shared out: more threads than offsets,
        // never more than parts of four directions.
        ThreadsCase{"moreThanOffsets", defaultFields(), 64, true, 64},
        ThreadsCase{"twoOffsets", withText(&FieldTexts::corralradius, "2.5"), 4, true, 4},
        ThreadsCase{"moreThanParts", withText(&FieldTexts::corralradius, "1"), 4096, true, 45}),
    [](const auto &info) { return info.param.name; });

// The memory a run is judged by counts the workers' share when it runs on
// several threads, the same figure whichever front end asks.
TEST(RunMemory, CountsTheParallelSweepsShare) {
    const RunParameters p = parametersOf(largeRun());
    const double oneThread = estimateRunSize(p).memoryBytes;
    const double fourThreads = oneThread + parallelSweepExtraBytes(p, 4);
    ASSERT_GT(fourThreads, oneThread);

    const auto one = planRun(largeRun(), means(1, true));
    const auto four = planRun(largeRun(), means(4, true));
    EXPECT_EQ(std::get<RunPlan>(one).size.memoryBytes, oneThread);
    EXPECT_EQ(std::get<RunPlan>(four).size.memoryBytes, fourThreads);

    const double between = (oneThread + fourThreads) / 2;
    EXPECT_TRUE(std::holds_alternative<RunPlan>(planRun(largeRun(), means(1, true, between))));
    EXPECT_TRUE(std::holds_alternative<RunRefusal>(planRun(largeRun(), means(4, true, between))));
}

TEST(ThisMachine, TakesTheThreadsAskedForBeforeTheEnvironment) {
    ::setenv("TARNWICK_THREADS", "3", 1);
    EXPECT_EQ(thisMachine().threads, 3);
    EXPECT_TRUE(thisMachine().threadsAskedFor);
    EXPECT_EQ(thisMachine(5).threads, 5);
    ::unsetenv("TARNWICK_THREADS");
    EXPECT_FALSE(thisMachine().threadsAskedFor);
    EXPECT_EQ(thisMachine().threads, sweepThreads());
    EXPECT_GT(thisMachine().freeMemoryBytes, 0.0);
}

// Records what a run tells its front end, and stops it after a number of
// sections when asked to.
class RecordingHooks : public CalculationHooks {
  public:
    explicit RecordingHooks(int stopAfter) : stopAfter_(stopAfter) {}

    void offsetWritten(int xIndex) override {
        if (std::this_thread::get_id() != caller_)
            offThread = true;
        written.push_back(xIndex);
    }
    void awaitProgress(int notification) override {
        ++waits;
        CalculationHooks::awaitProgress(notification);
    }
    bool stopRequested() override {
        return stopAfter_ > 0 && static_cast<int>(written.size()) >= stopAfter_;
    }

    std::vector<int> written;
    int waits = 0;
    bool offThread = false;

  private:
    int stopAfter_;
    std::thread::id caller_ = std::this_thread::get_id();
};

struct CarryCase {
    std::string name;
    int threads;
    int stopAfter; // 0: run to the end
};

void PrintTo(const CarryCase &c, std::ostream *os) {
    *os << c.name;
}

class CarriedOut : public ::testing::TestWithParam<CarryCase> {};

TEST_P(CarriedOut, FollowsTheSectionsInOrderOnTheCallersThread) {
    const CarryCase &c = GetParam();
    // 30 offsets of 300 steps, so a stop comes while offsets remain.
    const FieldTexts typed{"30", "10000000", "0.01", "0.00125", "1", "300", "3", "1", "1"};
    const RunPlan plan = std::get<RunPlan>(planRun(typed, means(c.threads, true)));
    ASSERT_EQ(plan.threads, c.threads);
    ScratchFolder folder;
    ScriptedServices services;
    services.names = {folder / "profile.dat", folder / "area.dat"};
    RunDataFiles files(services);
    GrowthTables tables(plan.parameters);
    RecordingHooks hooks(c.stopAfter);

    const CalculationResult result = carryOut(plan, tables, files, hooks);

    EXPECT_FALSE(hooks.offThread);
    for (std::size_t i = 0; i < hooks.written.size(); ++i)
        ASSERT_EQ(hooks.written[i], static_cast<int>(i) + 1);
    // Woken by the sweep, not by a clock: about one wake per section.
    if (c.threads > 1) {
        EXPECT_LE(hooks.waits, plan.parameters.offsetCount + 2);
    }
    if (c.stopAfter == 0) {
        EXPECT_EQ(result.outcome, SweepOutcome::completed);
        EXPECT_EQ(static_cast<int>(hooks.written.size()), plan.parameters.offsetCount);
        ASSERT_TRUE(result.record.texts.has_value());
        EXPECT_EQ(services.dialogCalls.size(), 2u);
    } else {
        EXPECT_EQ(result.outcome, SweepOutcome::aborted);
        EXPECT_GE(static_cast<int>(hooks.written.size()), c.stopAfter);
        EXPECT_LT(static_cast<int>(hooks.written.size()), plan.parameters.offsetCount);
        EXPECT_FALSE(result.record.texts.has_value());
        EXPECT_EQ(services.dialogCalls.size(), 1u); // no AreaFile after a stop
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CarriedOut,
                         ::testing::Values(CarryCase{"oneThread", 1, 0},
                                           CarryCase{"fourThreads", 4, 0},
                                           CarryCase{"oneThreadStopped", 1, 3},
                                           CarryCase{"fourThreadsStopped", 4, 3}),
                         [](const auto &info) { return info.param.name; });

// Stops a run once a moment has passed, as a signal handler or an interrupt
// of the command line and the Python module does.
class StoppingHooks : public CalculationHooks {
  public:
    explicit StoppingHooks(std::chrono::steady_clock::duration after)
        : at_(std::chrono::steady_clock::now() + after) {}

    bool stopRequested() override { return std::chrono::steady_clock::now() >= at_; }
    // The sweep tells of each section; the moment comes between two.
    void awaitProgress(int notification) override {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            at_ - std::chrono::steady_clock::now());
        pollfd watched{notification, POLLIN, 0};
        (void)::poll(&watched, 1, static_cast<int>(std::max<long long>(0, left.count())) + 1);
    }

  private:
    std::chrono::steady_clock::time_point at_;
};

struct StopCase {
    std::string name;
    int threads; // 0: every core
    const char *radius;
    const char *tmax;
};

void PrintTo(const StopCase &c, std::ostream *os) {
    *os << c.name;
}

class StoppedRuns : public ::testing::TestWithParam<StopCase> {};

// Stopped at random moments with its offsets not awaited (tarnwick-run, the
// Python module), with sections smaller and larger than the writer's
// batches: the file is the start of the whole run's file up to the first
// offset not whole in it and ends at that offset's two "xoffset" lines, and
// the run's record counts the offsets before it.
TEST_P(StoppedRuns, KeepTheStartOfTheWholeRunsFile) {
    const StopCase &c = GetParam();
    const int threads = c.threads > 0
                            ? c.threads
                            : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const FieldTexts typed{c.radius, "10000000", "0.01", "0.00125", "1", c.tmax, "3", "1", "1"};
    const RunPlan plan = std::get<RunPlan>(planRun(typed, means(threads, true)));
    ScratchFolder folder;
    const auto runFor = [&](const std::string &name, std::chrono::steady_clock::duration stop) {
        ScriptedServices services;
        services.names = {folder / (name + ".dat"), folder / (name + ".area.dat")};
        RunDataFiles files(services);
        files.setOffsetsAwaited(false);
        GrowthTables tables(plan.parameters);
        StoppingHooks hooks(stop);
        const CalculationResult result = carryOut(plan, tables, files, hooks);
        LineWriter::awaitBackgroundCloses();
        return std::pair{result, fileContents(folder / (name + ".dat"))};
    };
    const auto started = std::chrono::steady_clock::now();
    const std::string whole = runFor("whole", std::chrono::hours(1)).second;
    const auto duration = std::chrono::steady_clock::now() - started;
    std::mt19937 random(static_cast<unsigned>(threads * 7 + std::stoi(c.tmax)));
    std::uniform_real_distribution<double> share(0.0, 1.0);
    for (int trial = 0; trial < 4; ++trial) {
        const auto stop = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            duration * share(random));
        const auto [result, left] = runFor("stopped" + std::to_string(trial), stop);
        SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(left.size()) +
                     " of " + std::to_string(whole.size()) + " bytes");
        if (result.outcome == SweepOutcome::completed)
            continue; // the moment came after the last offset
        EXPECT_TRUE(whole.starts_with(left)) << "not the start of the whole run's file";
        const std::string marker =
            "xoffset = " + std::to_string(result.record.offsetsDone) + "\r\n \r\n";
        EXPECT_TRUE(left.ends_with(marker))
            << left.substr(left.size() - std::min<std::size_t>(left.size(), 40));
        EXPECT_EQ(result.record.finalArea.size(),
                  static_cast<std::size_t>(result.record.offsetsDone));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StoppedRuns,
                         ::testing::Values(StopCase{"oneThreadSmallSections", 1, "10", "2000"},
                                           StopCase{"everyCoreSmallSections", 0, "10", "2000"},
                                           StopCase{"oneThreadLargeSections", 1, "4", "8000"},
                                           StopCase{"everyCoreLargeSections", 0, "4", "8000"}),
                         [](const auto &info) { return info.param.name; });

// A front end that yields between directions, the window, gets the sweep
// that yields after every direction only when it asked for one thread; any
// other one-thread run grows a step's directions together, with no yield,
// and writes the same bytes.
class YieldCounter : public CalculationHooks {
  public:
    explicit YieldCounter(bool yields) : yields_(yields) {}
    bool yieldsAfterEveryDirection() override { return yields_; }
    void yieldToEvents() override { ++yieldCount; }
    long yieldCount = 0;

  private:
    bool yields_;
};

struct YieldCase {
    std::string name;
    bool askedFor;
    bool hooksYield;
    bool yieldsEveryDirection;
};

void PrintTo(const YieldCase &c, std::ostream *os) {
    *os << c.name;
}

class OneThreadSweep : public ::testing::TestWithParam<YieldCase> {};

TEST_P(OneThreadSweep, YieldsAfterEveryDirectionOnlyForTheWindowAskedForOneThread) {
    const YieldCase &c = GetParam();
    const RunPlan plan = std::get<RunPlan>(planRun(defaultFields(), means(1, c.askedFor)));
    ASSERT_EQ(plan.threads, 1);
    ScratchFolder folder;
    ScriptedServices services;
    services.names = {folder / "profile.dat", folder / "area.dat"};
    RunDataFiles files(services);
    GrowthTables tables(plan.parameters);
    YieldCounter hooks(c.hooksYield);
    EXPECT_EQ(carryOut(plan, tables, files, hooks).outcome, SweepOutcome::completed);
    const long directions =
        static_cast<long>(plan.parameters.offsetCount) * plan.parameters.stepCount * directionCount;
    EXPECT_EQ(hooks.yieldCount, c.yieldsEveryDirection ? directions : 0);
    expectGolden(fileContents(folder / "profile.dat"), "profile-defaults.dat");
    expectGolden(fileContents(folder / "area.dat"), "area-defaults.dat");
}

INSTANTIATE_TEST_SUITE_P(Cases, OneThreadSweep,
                         ::testing::Values(YieldCase{"windowAskedForOne", true, true, true},
                                           YieldCase{"windowSmallRun", false, true, false},
                                           YieldCase{"commandLineAskedForOne", true, false, false}),
                         [](const auto &info) { return info.param.name; });

// One thread or four, the run path writes the same bytes as the golden files.
TEST(CarriedOutFiles, AreTheGoldenFilesOnAnyThreadCount) {
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const RunPlan plan = std::get<RunPlan>(planRun(defaultFields(), means(threads, true)));
        ScratchFolder folder;
        ScriptedServices services;
        services.names = {folder / "profile.dat", folder / "area.dat"};
        RunDataFiles files(services);
        GrowthTables tables(plan.parameters);
        CalculationHooks hooks;
        EXPECT_EQ(carryOut(plan, tables, files, hooks).outcome, SweepOutcome::completed);
        expectGolden(fileContents(folder / "profile.dat"), "profile-defaults.dat");
        expectGolden(fileContents(folder / "area.dat"), "area-defaults.dat");
    }
}

} // namespace
} // namespace tarnwick::testing
