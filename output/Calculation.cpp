#include "output/Calculation.h"

#include "output/DataFilesObserver.h"
#include "output/MachineMemory.h"
#include "output/ParallelSweep.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <poll.h>

namespace tarnwick {
namespace {

// Threads worth starting for the run: never more than its parts of four
// directions (an offset's directions are shared out, four grown at once),
// and when the count is the machine's choice, one per directionsPerThread
// directions.
int threadsFor(const RunParameters &p, const MachineMeans &means) {
    // At least one offset keeps the upper bound below from falling under 1, which std::clamp does
    // not allow.
    const int offsets = std::max(1, p.offsetCount);
    int threads = std::clamp(means.threads, 1, offsets * (directionCount / 4));
    if (!means.threadsAskedFor) {
        const double directions = static_cast<double>(offsets) * p.stepCount * directionCount;
        // With 10 offsets, 10 steps and 180 directions there are 18000 directions, worth 0.36 of a
        // thread: floor gives 0 and the clamp raises it to 1.
        const double worth = std::floor(directions / directionsPerThread);
        threads = static_cast<int>(std::clamp(worth, 1.0, static_cast<double>(threads)));
    }
    return threads;
}

// The run's reason when memory ran out while it grew (ulimit -v, a cgroup).
std::string memoryFailure(int threads) {
    if (threads <= 1)
        return "there was not enough memory for the run; the file keeps the offsets written. "
               "Free some memory or choose a smaller run";
    const std::string fewer = std::to_string(std::max(1, threads / 2));
    return "there was not enough memory for the run on " + std::to_string(threads) +
           " threads; the file keeps the offsets written. Try fewer threads (--threads " + fewer +
           ", or TARNWICK_THREADS=" + fewer + " for the window)";
}

// The data files' observer of a sweep on the caller's thread, which counts
// the offsets written and tells the front end of each.
DataFilesObserver filesObserver(RunDataFiles &files, std::int16_t &abortRequested,
                                CalculationHooks &hooks, int &written) {
    return DataFilesObserver(files, abortRequested, [&hooks, &written](int xIndex) {
        written = xIndex;
        hooks.offsetWritten(xIndex);
    });
}

SweepOutcome sweepOnCallersThread(const RunPlan &plan, GrowthTables &tables, RunDataFiles &files,
                                  CalculationHooks &hooks, int &written) {
    std::int16_t abortRequested = 0;
    DataFilesObserver observer = filesObserver(files, abortRequested, hooks, written);
    return runOffsetSweep(plan.parameters, tables, observer, abortRequested, [&] {
        hooks.yieldToEvents();
        if (hooks.stopRequested())
            abortRequested = 1;
    });
}

// The same files from the caller's thread with no yield: each step's
// directions grown together, a stop heard after every step.
SweepOutcome sweepByStep(const RunPlan &plan, GrowthTables &tables, RunDataFiles &files,
                         CalculationHooks &hooks, int &written) {
    std::int16_t abortRequested = 0;
    DataFilesObserver observer = filesObserver(files, abortRequested, hooks, written);
    return runOffsetSweepByStep(plan.parameters, tables, observer,
                                [&] { return abortRequested == 1 || hooks.stopRequested(); });
}

// The sweep's thread writes the sections in order while its workers grow the
// offsets; this thread sleeps until the sweep tells of a section or its end.
SweepOutcome sweepOnWorkers(const RunPlan &plan, GrowthTables &tables, RunDataFiles *files,
                            CalculationHooks &hooks, GrownOffsetSink *sink, int &written) {
    SweepProgress progress;
    // Without a descriptor to sleep on (none left: ulimit -n), or a thread
    // to sweep on, the files' run goes on this thread alone; a run kept in
    // memory has no such way and fails with the reason.
    const auto alone = [&](std::error_code error) {
        if (files == nullptr || sink != nullptr)
            throw std::system_error(error, "no thread or descriptor could be had for the sweep");
        return sweepOnCallersThread(plan, tables, *files, hooks, written);
    };
    if (progress.notification() < 0)
        return alone(std::make_error_code(std::errc::too_many_files_open));
    SweepOutcome outcome = SweepOutcome::aborted;
    std::exception_ptr failure;
    std::optional<std::jthread> sweep;
    try {
        sweep.emplace([&] {
            try {
                outcome =
                    runParallelSweep(plan.parameters, tables, files, plan.threads, progress, sink);
            } catch (...) {
                failure = std::current_exception();
            }
            progress.finish();
        });
    } catch (const std::system_error &error) {
        return alone(error.code());
    }
    {
        try {
            int shown = 0;
            for (;;) {
                progress.drain();
                if (!progress.stopRequested() && hooks.stopRequested())
                    progress.requestStop();
                // Read before the count, so the last sections are shown too.
                const bool finished = progress.finished();
                for (const int written = progress.offsetsWritten(); shown < written;)
                    hooks.offsetWritten(++shown);
                if (finished)
                    break;
                hooks.awaitProgress(progress.notification());
            }
        } catch (...) {
            progress.requestStop(); // the workers end before the throw goes on
            sweep.reset();
            throw;
        }
        sweep.reset();
    }
    written = progress.offsetsWritten();
    if (failure)
        std::rethrow_exception(failure);
    return outcome;
}

// Offsets handed on whole (to a sink, or with no files) come from the
// workers' sweep, on one thread or more.
SweepOutcome sweep(const RunPlan &plan, GrowthTables &tables, RunDataFiles *files,
                   CalculationHooks &hooks, GrownOffsetSink *sink, int &written) {
    if (plan.threads > 1 || sink != nullptr || files == nullptr)
        return sweepOnWorkers(plan, tables, files, hooks, sink, written);
    if (plan.threadsAskedFor && hooks.yieldsAfterEveryDirection())
        return sweepOnCallersThread(plan, tables, *files, hooks, written);
    return sweepByStep(plan, tables, *files, hooks, written);
}

// The record of a run from the final areas of the offsets it wrote.
RunRecord recordOf(const RunPlan &plan, const GrowthTables &tables, SweepOutcome outcome,
                   int written) {
    std::vector<double> finalArea;
    for (int x = 0; x < written && x < tables.finalArea.size(); ++x)
        finalArea.push_back(tables.finalArea[x]);
    return recordOfRun(plan.parameters, outcome, written, std::move(finalArea));
}

} // namespace

// A positive argument wins over the environment, and both count as asked for, which exempts them
// from the cut for small runs in threadsFor.
MachineMeans thisMachine(int threadsAskedFor) {
    MachineMeans means;
    if (threadsAskedFor > 0) {
        means.threads = threadsAskedFor;
        means.threadsAskedFor = true;
    } else if (const std::optional<int> threads = threadsFromEnvironment()) {
        means.threads = *threads;
        means.threadsAskedFor = true;
    } else {
        means.threads = sweepThreads();
    }
    means.freeMemoryBytes = availableMemoryBytes();
    // Passed on as a function, not a figure, because the free space depends on the data file's
    // name.
    means.freeDiskBytes = freeBytesFor;
    return means;
}

std::variant<RunPlan, RunRefusal> planRun(const FieldTexts &typed, const MachineMeans &means,
                                          const KeptBytes &kept) {
    if (std::optional<LimitBreach> breach = checkRunLimits(typed))
        return RunRefusal{RunRefusal::Reason::limits, breach->field, std::move(breach->message)};
    RunPlan plan;
    plan.normalised = normalisedFields(typed);
    plan.parameters = readRunParameters(plan.normalised);
    plan.threads = threadsFor(plan.parameters, means);
    plan.threadsAskedFor = means.threadsAskedFor;
    plan.size = estimateRunSize(plan.parameters);
    if (plan.threads > 1)
        plan.size.memoryBytes += parallelSweepExtraBytes(plan.parameters, plan.threads);
    if (kept)
        plan.size.memoryBytes += kept(plan.parameters);
    // A run too large for the machine is refused before anything changes.
    if (std::optional<std::string> shortage = memoryShortage(plan.size, means.freeMemoryBytes))
        return RunRefusal{RunRefusal::Reason::memory, InputField::corralradius,
                          std::move(*shortage)};
    plan.freeDiskBytes = means.freeDiskBytes ? means.freeDiskBytes : freeBytesFor;
    return plan;
}

// A negative descriptor returns at once: poll ignores such an entry and, with no time limit, would
// not wake for it. A signal that interrupts the wait restarts it.
void CalculationHooks::awaitProgress(int notification) {
    if (notification < 0)
        return;
    pollfd watched{notification, POLLIN, 0};
    while (poll(&watched, 1, -1) < 0 && errno == EINTR) {
    }
}

CalculationResult carryOut(const RunPlan &plan, GrowthTables &tables, RunDataFiles &files,
                           CalculationHooks &hooks) {
    return carryOut(plan, tables, &files, hooks, nullptr);
}

CalculationResult carryOut(const RunPlan &plan, GrowthTables &tables, RunDataFiles *files,
                           CalculationHooks &hooks, GrownOffsetSink *sink) {
    CalculationResult result;
    int written = 0;
    if (files != nullptr)
        files->openProfileFile(plan.parameters, plan.size, plan.freeDiskBytes);
    if (files == nullptr || !files->failed()) {
        hooks.sweepUnderway(true);
        try {
            result.outcome = sweep(plan, tables, files, hooks, sink, written);
        } catch (const std::bad_alloc &) {
            if (files == nullptr)
                throw;
            files->failRun(memoryFailure(plan.threads));
            result.outcome = SweepOutcome::aborted;
        } catch (const std::system_error &error) { // no thread at all could be started
            if (files == nullptr)
                throw;
            files->failRun(std::string("no thread could be started for the run: ") + error.what() +
                           "; try --threads 1 (or TARNWICK_THREADS=1 for the window)");
            result.outcome = SweepOutcome::aborted;
        }
        hooks.sweepUnderway(false);
    }
    const bool ending = hooks.programEnding();
    if (files != nullptr) {
        hooks.profileFileClosing();
        files->closeProfileFile(result.outcome == SweepOutcome::completed || ending
                                    ? RunDataFiles::Closing::wait
                                    : RunDataFiles::Closing::inBackground);
        // A stopped run's file keeps fewer offsets when lines handed over
        // were dropped.
        if (const std::optional<int> kept = files->offsetsKept())
            written = std::min(written, *kept);
    }
    if (ending || result.outcome != SweepOutcome::completed ||
        (files != nullptr && files->failed())) {
        result.record = recordOf(plan, tables, SweepOutcome::aborted, written);
        return result;
    }
    if (files != nullptr) {
        if (hooks.stopBeforeAreaFile()) {
            result.outcome = SweepOutcome::aborted;
            result.record = recordOf(plan, tables, SweepOutcome::aborted, written);
            return result;
        }
        hooks.areaFileWriting();
        files->writeAreaFile(plan.parameters);
    }
    result.record = recordOf(plan, tables, SweepOutcome::completed, plan.parameters.offsetCount);
    return result;
}

} // namespace tarnwick
