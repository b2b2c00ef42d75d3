#include "cli/Study.h"

#include "cli/Complaint.h"
#include "cli/ExitStatus.h"
#include "cli/ProgressBar.h"
#include "cli/StopSignals.h"
#include "cli/StudyFiles.h"
#include "cli/StudyFolder.h"
#include "cli/StudyPlan.h"
#include "cli/SummaryRow.h"
#ifdef TARNWICK_WITH_NETCDF
#include "cli/NetcdfRun.h"
#include "cli/StudyNetcdf.h"
#endif

#include <algorithm>
#include <atomic>
#include <charconv>
#include <csignal>
#include <iostream>
#include <mutex>
#include <thread>
#include <variant>

namespace tarnwick::cli {
namespace fs = std::filesystem;

namespace {

std::variant<StudyGrid, Refusal> gridOf(const StudyRequest &study) {
    std::vector<GridAxis> axes;
    double points = 1;
    for (const std::string &sweep : study.sweeps) {
        auto parsed = parseSweep(sweep);
        if (const auto *problem = std::get_if<std::string>(&parsed))
            return Refusal{*problem, exitRefused};
        GridAxis axis = std::get<GridAxis>(std::move(parsed));
        for (const GridAxis &earlier : axes)
            if (earlier.field == axis.field)
                return Refusal{std::string("--sweep: ") + axis.field->name + " is swept twice",
                               exitRefused};
        points *= static_cast<double>(axis.values.size());
        axes.push_back(std::move(axis));
    }
    // Refused before a single run is planned, so no memory goes to it.
    if (points > largestGrid)
        return Refusal{"the grid holds " +
                           (points < 1e18 ? std::to_string(static_cast<unsigned long long>(points))
                                          : fullNumber(points)) +
                           " runs; a study holds at most 10000000, so sweep fewer values",
                       exitRefused};
    return StudyGrid(std::move(axes));
}

std::string signalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    }
    return "signal " + std::to_string(signal);
}

std::vector<ManifestRun> manifestRuns(const std::vector<RunSlot> &slots, const StudyGrid &grid) {
    std::vector<ManifestRun> runs;
    runs.reserve(slots.size());
    for (const RunSlot &slot : slots)
        runs.push_back({slot.index, grid.runName(slot.index), slotStatus(slot), -1, slot.reason});
    return runs;
}

// "tarnwick-run: 3/11 runs, r40 completed; 2.1 runs/s, 4 s left", for logs.
void progressLine(std::size_t done, std::size_t total, const std::string &run, const RunSlot &slot,
                  std::chrono::steady_clock::time_point started) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, rate, std::chars_format::fixed, 1);
    std::string line = std::to_string(done) + "/" + std::to_string(total) + " runs, " + run + " " +
                       slotStatus(slot) + "; " + std::string(text, end.ptr) + " runs/s";
    if (rate > 0)
        line +=
            ", " +
            std::to_string(static_cast<long long>(static_cast<double>(total - done) / rate + 0.5)) +
            " s left";
    complain(line, 0);
}

// Runs side by side each take one thread; one run at a time may take more.
void runSlots(const StudyRequest &study, const StudyGrid &grid, std::vector<RunSlot> &slots) {
    const int jobs = std::max(1, std::min<int>(study.jobs, static_cast<int>(slots.size())));
    const int threads = jobs > 1 ? 1 : study.threads;
    std::atomic<std::size_t> next{0};
    std::size_t done = 0;
    std::mutex progressMutex;
    ProgressBar bar(study.showProgress && !study.progressLines, "runs");
    bar.show(0, static_cast<int>(slots.size()));
    const auto started = std::chrono::steady_clock::now();
    const auto work = [&] {
        for (;;) {
            if (stopSignal() != 0)
                return;
            const std::size_t k = next.fetch_add(1);
            if (k >= slots.size())
                return;
            if (!slots[k].kept) {
                runOne(study, grid, threads, slots[k]);
                signalPoint("between");
            }
            const std::lock_guard progressLock(progressMutex);
            bar.show(static_cast<int>(++done), static_cast<int>(slots.size()));
            if (study.progressLines && !slots[k].kept)
                progressLine(done, slots.size(), grid.runName(slots[k].index), slots[k], started);
        }
    };
    {
        std::vector<std::jthread> workers;
        for (int j = 1; j < jobs; ++j)
            workers.emplace_back(work);
        work();
    } // every run has ended
    bar.finish();
}

// The study's status from how its runs ended and the stop signal seen.
int studyStatus(const std::vector<RunSlot> &slots, int signal, std::string &reason) {
    if (signal != 0) {
        reason = "stopped by " + signalName(signal);
        return signalStatus(signal);
    }
    std::size_t failed = 0, refused = 0;
    const RunSlot *first = nullptr;
    for (const RunSlot &slot : slots) {
        // A run stopped by no signal of the study's is lost, not finished.
        const bool lost = slot.status == RunStatus::failed || slot.status == RunStatus::aborted;
        failed += lost ? 1 : 0;
        refused += slot.status == RunStatus::refused ? 1 : 0;
        if (lost && first == nullptr)
            first = &slot;
    }
    const std::string of = " of " + std::to_string(slots.size()) + " runs";
    if (failed > 0) {
        reason = std::to_string(failed) + of + " failed, the first " + first->message;
        return exitEnvironment;
    }
    if (refused > 0) {
        reason = std::to_string(refused) + of + " refused";
        return exitRefused;
    }
    return exitSuccess;
}

const char *statusWord(int status) {
    switch (status) {
    case exitSuccess:
        return "completed";
    case exitRefused:
        return "completed, some runs refused";
    case exitEnvironment:
        return "failed";
    }
    return "interrupted";
}

// The summary of what finished, then the manifest that tells how the study
// ended; the program then ends as the manifest says.
int finishStudy(const StudyRequest &study, const StudyGrid &grid, const Json &identity, Json head,
                const std::vector<RunSlot> &slots) {
    const fs::path out(study.outDir);
    // Rows in grid order, whatever order the runs ended in.
    std::string summary = summaryHeader() + "\n";
    for (const RunSlot &slot : slots) {
        if (slot.row)
            summary += *slot.row + "\n";
        if (!slot.message.empty())
            complain(slot.message, 0);
    }
    signalPoint("summary");
    const int signal = stopSignal();
    std::string reason, why;
    int status = studyStatus(slots, signal, reason);
    const fs::path summaryPath = out / summaryName(study.shardIndex, study.shardCount);
    if (!writeWhole(summaryPath, summary, why)) {
        reason = (reason.empty() ? "" : reason + "; ") + summaryPath.string() + ": " + why;
        status = signal != 0 ? status : complain(reason, exitEnvironment);
    } else if (study.netcdfSummary) {
#ifdef TARNWICK_WITH_NETCDF
        why = writeSummaryNetcdf(
            (out / netcdfSummaryName(study.shardIndex, study.shardCount)).string(), summary,
            identity, historyLine(study.command));
#else
        (void)identity;
#endif
        if (!why.empty()) {
            reason = why;
            status = signal != 0 ? status : complain(why, exitEnvironment);
        }
    }
    head["ended"] = isoTime(std::chrono::system_clock::now());
    head["status"] = statusWord(status);
    head["reason"] = reason;
    head["exit_status"] = status;
    const std::string manifest = manifestText(head, manifestRuns(slots, grid));
    const fs::path manifestPath = out / manifestName(study.shardIndex, study.shardCount);
    if (!writeWhole(manifestPath, manifest, why, true))
        return complain(manifestPath.string() + ": " + why, exitEnvironment);
    settleStopSignal(signal);
    signalPoint("ended"); // heard, but the manifest has said how the study ended
    if (status == exitEnvironment)
        complain("the study failed: " + reason + "; --resume does the failed runs again", 0);
    if (study.printManifest)
        std::cout << manifest;
    return status;
}

// The disk is weighed once, for every run still to do, since the runs'
// files stay; a run alone would not see its neighbours' files coming.
std::optional<Refusal> startRefusal(const StudyRequest &study, const StudyPlan &plan) {
    const double needed = plan.total.profileFileBytes + plan.total.areaFileBytes;
    const double most = plan.total.profileFileMostBytes + plan.total.areaFileMostBytes;
    const std::optional<double> available = freeBytesIn(study.outDir);
    if (available && most > *available && !study.assumeFits)
        return Refusal{"the study's data files need " + sizeWords(plan.total) + ", and " +
                           sizeText(*available) + " is free in " + study.outDir +
                           (needed > *available ? "" : "; they may not fit") +
                           "; --yes runs the study anyway",
                       exitRefused};
#ifdef TARNWICK_WITH_NETCDF
    if (study.netcdfRuns)
        if (const std::optional<std::string> why = startNetcdfLibrary())
            return Refusal{*why, exitEnvironment};
#endif
    return std::nullopt;
}

int runPlanned(const StudyRequest &study, const StudyGrid &grid, const Json &identity,
               const Json &head, StudyPlan &plan) {
    const fs::path manifestPath =
        fs::path(study.outDir) / manifestName(study.shardIndex, study.shardCount);
    std::string reason;
    if (!writeWhole(manifestPath, manifestText(head, {}), reason))
        return complain(manifestPath.string() + ": " + reason, exitEnvironment);
    runSlots(study, grid, plan.slots);
    return finishStudy(study, grid, identity, head, plan.slots);
}

} // namespace

std::optional<std::string> parseShard(const std::string &text, StudyRequest &study) {
    if (text.empty())
        return std::nullopt;
    const std::size_t slash = text.find('/');
    int k = -1, n = 0;
    const char *end = text.data() + text.size();
    const char *kEnd = slash == std::string::npos ? end : text.data() + slash;
    const bool ok =
        std::from_chars(text.data(), kEnd, k).ptr == kEnd &&
        (slash == std::string::npos || std::from_chars(text.data() + slash + 1, end, n).ptr == end);
    if (!ok || k < 0 || (slash != std::string::npos && (n < 1 || k >= n)))
        return "--shard \"" + text +
               "\": expected K/N with N at least 1 and K from 0 to N-1, or K alone for N from "
               "the study's plan";
    study.shardIndex = k;
    study.shardCount = n;
    return std::nullopt;
}

int runStudy(const StudyRequest &request) {
    const auto started = std::chrono::system_clock::now();
    StudyRequest study = request;
    if (study.shardCount == 0) {
        std::string why;
        const std::optional<int> count = plannedShardCount(study.outDir, why);
        if (!count)
            return complain("--shard " + std::to_string(study.shardIndex) + ": " + why,
                            exitRefused);
        if (study.shardIndex >= *count)
            return complain("--shard " + std::to_string(study.shardIndex) +
                                ": the study is cut "
                                "into " +
                                std::to_string(*count) + " shards, 0 to " +
                                std::to_string(*count - 1),
                            exitRefused);
        study.shardCount = *count;
    }
    std::variant<StudyGrid, Refusal> parsed = gridOf(study);
    if (const Refusal *refusal = std::get_if<Refusal>(&parsed))
        return complain(refusal->message, refusal->status);
    const StudyGrid &grid = std::get<StudyGrid>(parsed);
    const Json identity = studyIdentity(grid, study.base, study.shardIndex, study.shardCount);
    const Json head = manifestHead(study, identity, started);
    if (study.dryRun) {
        // The folder is read, not taken: a dry run changes nothing.
        if (const std::optional<Refusal> refusal = folderRefusal(study, identity))
            return complain(refusal->message, refusal->status);
        study.twoLevel = plannedTwoLevel(study.outDir);
        const std::optional<StudyPlan> plan = planStudy(study, grid);
        return plan ? listDryRun(study, grid, head, *plan) : signalStatus(stopSignal());
    }
    std::error_code error;
    fs::create_directories(study.outDir, error);
    if (error)
        return complain(study.outDir + ": " + error.message(), exitEnvironment);
    StudyFolder folder;
    if (const std::optional<Refusal> refusal = folder.claim(study, identity))
        return complain(refusal->message, refusal->status);
    study.twoLevel = plannedTwoLevel(study.outDir);
    Json laidOut = head;
    laidOut["layout"] = study.twoLevel ? "two-level" : "flat";
    std::optional<StudyPlan> plan = planStudy(study, grid);
    if (!plan)
        return signalStatus(stopSignal());
    if (const std::optional<Refusal> refusal = startRefusal(study, *plan)) {
        folder.abandon();
        return complain(refusal->message, refusal->status);
    }
    return runPlanned(study, grid, identity, laidOut, *plan);
}

} // namespace tarnwick::cli
