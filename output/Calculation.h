#pragma once

#include "model/GrowthTables.h"
#include "model/OffsetSweep.h"
#include "model/RunLimits.h"
#include "model/RunParameters.h"
#include "output/GrownOffsetSink.h"
#include "output/ResultSummary.h"
#include "output/RunDataFiles.h"
#include "output/RunRecord.h"
#include "output/RunSize.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace tarnwick {

// What the machine offers a run. Every front end asks thisMachine, so the
// window, tarnwick-run and a study judge a run by the same figures.
struct MachineMeans {
    int threads = 1;              // threads the sweep may grow offsets on
    bool threadsAskedFor = false; // by TARNWICK_THREADS or --threads: kept for a small run
    double freeMemoryBytes = 0;   // memory a new run may take without swapping
    RunDataFiles::FreeDiskBytes freeDiskBytes; // free space for a data file's name
};

// threadsAskedFor 0 takes TARNWICK_THREADS, else every core.
MachineMeans thisMachine(int threadsAskedFor = 0);

// Why a run is not started; the front ends show message in their own frame
// ("Invalid Data" and the field's focus, or the option's name).
struct RunRefusal {
    enum class Reason { limits, memory };
    Reason reason = Reason::limits;
    InputField field = InputField::corralradius; // the field the limits refuse
    std::string message;
};

// A run admitted: everything about it told once, from the typed texts.
struct RunPlan {
    FieldTexts normalised; // the texts the run takes, as the window shows them
    RunParameters parameters;
    RunSize size;                 // memory includes the parallel sweep's share
    int threads = 1;              // 1: the whole sweep on the caller's thread
    bool threadsAskedFor = false; // by TARNWICK_THREADS or --threads
    RunDataFiles::FreeDiskBytes freeDiskBytes;
};

// Directions grown (offsets x steps x 180) that pay for one more thread:
// about 2 ms of work, against the start of a thread and its hand-overs.
inline constexpr double directionsPerThread = 50'000;

// Memory a front end keeps beside the run, such as arrays of every radius.
using KeptBytes = std::function<double(const RunParameters &)>;

// Judges the typed texts: limits first, then memory with the sweep's threads
// and what the front end keeps.
std::variant<RunPlan, RunRefusal> planRun(const FieldTexts &typed, const MachineMeans &means,
                                          const KeptBytes &kept = {});

// How a front end follows and steers a run. Every hook runs on the caller's
// thread, so none needs a lock; none may touch the run's tables or files.
class CalculationHooks {
  public:
    virtual ~CalculationHooks() = default;

    // ProfileFile is open and the sweep begins (true), or it has ended (false).
    virtual void sweepUnderway(bool underway) { (void)underway; }
    // Once an offset's section is in ProfileFile; xIndex counts from 1, in order.
    virtual void offsetWritten(int xIndex) { (void)xIndex; }
    // Whether a run on one thread asked for must yield after every
    // direction (the window's own sweep) rather than grow a step's
    // directions together.
    virtual bool yieldsAfterEveryDirection() { return false; }
    // That sweep: after every direction (the window serves its events).
    virtual void yieldToEvents() {}
    // The parallel sweep: returns once notification is readable, or earlier;
    // the window waits in its event loop. By default, poll(2).
    virtual void awaitProgress(int notification);
    // Read after every yield and every wake: true ends the run early.
    virtual bool stopRequested() { return false; }
    // The program is ending: ProfileFile is closed whole and nothing follows.
    virtual bool programEnding() { return false; }
    // Just before ProfileFile is closed, whatever the sweep's outcome.
    virtual void profileFileClosing() {}
    // After a completed sweep's ProfileFile is closed: true leaves the run
    // stopped there, with no AreaFile (a stop that came while it closed).
    virtual bool stopBeforeAreaFile() { return false; }
    // Just before AreaFile is written.
    virtual void areaFileWriting() {}
};

struct CalculationResult {
    SweepOutcome outcome = SweepOutcome::aborted;
    // The run's results, once a completed sweep's AreaFile is written; the
    // outcome and the times for any run.
    RunRecord record;
};

// Carries out an admitted run: ProfileFile (dialog, disk check, header), the
// sweep on one thread (direction by direction with a yield after each when
// the one thread was asked for and the hooks yield, else a step's
// directions together) or several, the closing of ProfileFile, and after a
// completed sweep AreaFile and the results. A file that fails shows in
// files.failed(); errors the services throw pass through.
CalculationResult carryOut(const RunPlan &plan, GrowthTables &tables, RunDataFiles &files,
                           CalculationHooks &hooks);
// The same with each offset handed to sink once it is written (the arrays of
// a run in memory), and without data files when files is null; the sweep
// then runs on the workers' machinery, on one thread or more.
CalculationResult carryOut(const RunPlan &plan, GrowthTables &tables, RunDataFiles *files,
                           CalculationHooks &hooks, GrownOffsetSink *sink);

} // namespace tarnwick
