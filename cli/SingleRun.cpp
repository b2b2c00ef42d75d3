#include "cli/SingleRun.h"

#include "cli/CommandLineServices.h"
#include "cli/FieldNames.h"
#include "cli/StopSignals.h"
#include "model/GrowthTables.h"
#include "model/OffsetSweep.h"
#include "model/RunLimits.h"
#include "output/DataFilesObserver.h"
#include "output/MachineMemory.h"
#include "output/ParallelSweep.h"
#include "output/RunDataFiles.h"
#include "output/RunSize.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

namespace tarnwick::cli {
namespace {

// Offsets grown side by side; this thread writes the sections in order
// while a watcher passes a stop signal on and reports the written offsets.
SweepOutcome sweepInParallel(const RunParameters &p, GrowthTables &t, RunDataFiles &files,
                             int threads, const std::function<void(int, int)> &offsetDone) {
    SweepProgress progress;
    std::atomic<bool> finished{false};
    int shown = 0;
    const auto showWritten = [&] {
        const int written = progress.offsetsWritten.load();
        while (shown < written)
            if (offsetDone)
                offsetDone(++shown, p.offsetCount);
            else
                shown = written;
    };
    std::thread watcher([&] {
        while (!finished.load()) {
            if (stopSignal() != 0)
                progress.stop.store(true);
            showWritten();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    SweepOutcome outcome = SweepOutcome::aborted;
    try {
        outcome = runParallelSweep(p, t, files, threads, progress);
    } catch (...) {
        finished.store(true);
        watcher.join();
        throw;
    }
    finished.store(true);
    watcher.join();
    showWritten();
    return outcome;
}

// The one place the command line runs the sweep, on as many threads as the
// window's would (TARNWICK_THREADS, else every core) unless told otherwise.
SweepOutcome sweepOffsets(const RunParameters &p, GrowthTables &t, RunDataFiles &files, int threads,
                          const std::function<void(int, int)> &offsetDone) {
    if (threads == 0)
        threads = sweepThreads();
    if (threads > 1)
        return sweepInParallel(p, t, files, threads, offsetDone);
    std::int16_t abortRequested = 0;
    DataFilesObserver observer(files, abortRequested, [&](int xIndex) {
        if (offsetDone)
            offsetDone(xIndex, p.offsetCount);
    });
    return runOffsetSweep(p, t, observer, abortRequested, [&abortRequested] {
        if (stopSignal() != 0)
            abortRequested = 1;
    });
}

std::string reasonOf(const RunDataFiles &files, const std::string &fallback) {
    if (files.failureError() != 0)
        return std::strerror(files.failureError());
    return fallback;
}

} // namespace

SingleRunOutcome runSingle(const SingleRunRequest &request) {
    SingleRunOutcome outcome;
    outcome.normalised = normalisedFields(request.typed);
    if (const std::optional<LimitBreach> breach = checkRunLimits(request.typed)) {
        const FieldName &entry = entryOf(breach->field);
        outcome.message = std::string("--") + entry.name + " \"" + request.typed.*entry.text +
                          "\": " + breach->message;
        return outcome;
    }
    const RunParameters parameters = readRunParameters(outcome.normalised);
    // A run too large for the machine is refused before anything is written.
    if (std::optional<std::string> shortage =
            memoryShortage(estimateRunSize(parameters), availableMemoryBytes())) {
        outcome.message = std::move(*shortage);
        return outcome;
    }

    GrowthTables tables(parameters);
    CommandLineServices services(request.profilePath, request.areaPath);
    RunDataFiles files(services);
    SweepOutcome swept = SweepOutcome::aborted;
    try {
        files.openProfileFile(parameters);
        if (!files.failed())
            swept = sweepOffsets(parameters, tables, files, request.threads, request.offsetDone);
        // A stopped run's lines are in the file when the program ends; the
        // writer closes it without the program waiting for the disk.
        files.closeProfileFile(swept == SweepOutcome::completed
                                   ? RunDataFiles::Closing::wait
                                   : RunDataFiles::Closing::writtenThenInBackground);
        if (swept == SweepOutcome::completed && !files.failed())
            files.writeAreaFile(parameters);
    } catch (const DataFileError &error) {
        outcome.status = RunStatus::failed;
        if (files.failureError() == 0 && error.namesFile)
            outcome.message = error.reason;
        else
            outcome.message = error.fileName + ": " + reasonOf(files, error.reason);
        return outcome;
    }
    if (files.failed()) {
        outcome.status = RunStatus::failed;
        outcome.message = services.currentFile() + ": " + reasonOf(files, files.failureMessage());
        return outcome;
    }
    if (swept != SweepOutcome::completed) {
        outcome.status = RunStatus::aborted;
        outcome.caption = "Calculation Aborted";
        return outcome;
    }
    outcome.status = RunStatus::completed;
    outcome.results = resultTexts(summariseResults(tables.finalArea, tables.weightedArea));
    outcome.caption = "Calculation Complete";
    return outcome;
}

} // namespace tarnwick::cli
