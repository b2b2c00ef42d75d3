/*
 * Plans a study before it starts: picks the grid's runs that belong to this shard, finds those
 * that can be kept from an earlier study and estimates the disk the others take. planStudy lets a
 * few threads draw chunks of runs from an atomic counter, and planSlot fills one slot, one size
 * and the subtotal of its chunk, so the results need no lock. Subtotals are added and messages
 * printed only once the helpers have joined. manifestHead and sizeWords then put the request and
 * the totals into the form the manifest and the user read.
 */
#include "cli/StudyPlan.h"

#include "cli/Complaint.h"
#include "cli/StopSignals.h"
#include "cli/StudyFiles.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

namespace tarnwick::cli {

namespace {

// Chunks of the plan, whatever the threads: their totals are added in the
// same order, so the plan's numbers are the same for any --jobs.
constexpr std::size_t planChunks = 64;

// One run planned: kept when finished before (with --resume), else weighed.
void planSlot(const StudyRequest &study, const StudyGrid &grid, std::size_t index, RunSlot &slot,
              double &bytes, RunSize &total) {
    slot.index = index;
    if (study.resume) {
        // When keptRow finds damaged files it returns no row and leaves the reason in
        // slot.message. The run is then weighed below like a new one, and planStudy prints the
        // message later.
        slot.row = keptRow(study, grid, index, slot.message);
        slot.kept = slot.row.has_value();
    }
    const FieldTexts fields = grid.fields(index, study.base);
    bytes = 0;
    // A kept run, or one that checkRunLimits objects to, stays at 0 bytes and adds nothing to the
    // total.
    if (slot.kept || checkRunLimits(fields))
        return;
    const RunSize size = estimateRunSize(readRunParameters(normalisedFields(fields)));
    total.profileFileBytes += size.profileFileBytes;
    total.areaFileBytes += size.areaFileBytes;
    total.profileFileMostBytes += size.profileFileMostBytes;
    total.areaFileMostBytes += size.areaFileMostBytes;
    bytes = size.profileFileBytes + size.areaFileBytes;
}

} // namespace

std::optional<StudyPlan> planStudy(const StudyRequest &study, const StudyGrid &grid) {
    const auto first = static_cast<std::size_t>(study.shardIndex);
    const auto step = static_cast<std::size_t>(study.shardCount);
    // Rounded up, so the last partial step counts: for 10 runs, shard 1 of 4 gets (10 - 1 + 3) / 4
    // = 3 runs, 1, 5 and 9. The test keeps the unsigned subtraction from wrapping when the shard
    // starts past the grid's end.
    const std::size_t count = first < grid.size() ? (grid.size() - first + step - 1) / step : 0;
    StudyPlan plan;
    plan.slots.resize(count);
    plan.sizes.resize(count);
    std::vector<RunSize> totals(planChunks);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // Each chunk ends where the next begins, so every slot is planned once: with 100 runs
        // chunk 0 holds slot 0 and chunk 1 holds slots 1 and 2. With fewer than 64 runs some
        // chunks are empty.
        for (std::size_t chunk; (chunk = next.fetch_add(1)) < planChunks;)
            for (std::size_t k = chunk * count / planChunks; k < (chunk + 1) * count / planChunks;
                 ++k) {
                signalPoint("planning");
                if (stopSignal() != 0)
                    return;
                planSlot(study, grid, first + k * step, plan.slots[k], plan.sizes[k],
                         totals[chunk]);
            }
    };
    {
        // Leaving this block joins the helpers, so the code after it reads slots and totals that
        // no thread still writes.
        std::vector<std::jthread> helpers;
        // Finished runs' files are read back to be checked; others take a
        // few microseconds each, worth a helper for every chunk of runs, as
        // the runs wait for the plan.
        constexpr std::size_t runsPerHelper = 64;
        const int worth =
            study.resume ? 16 : static_cast<int>(std::min<std::size_t>(16, count / runsPerHelper));
        // The inner max keeps the upper bound at 1 or more, as clamp requires: 63 new runs give a
        // worth of 0. This thread counts as one, so the loop starts helpers from 1.
        const int threads = std::clamp<int>(study.jobs, 1, std::max(1, worth));
        try {
            for (int t = 1; t < threads; ++t)
                helpers.emplace_back(work);
        } catch (const std::system_error &) { // no thread to spare: fewer help
        }
        work();
    }
    // Threads that saw the signal left slots unfilled, so the whole plan is dropped.
    if (stopSignal() != 0)
        return std::nullopt;
    for (const RunSize &part : totals) {
        plan.total.profileFileBytes += part.profileFileBytes;
        plan.total.areaFileBytes += part.areaFileBytes;
        plan.total.profileFileMostBytes += part.profileFileMostBytes;
        plan.total.areaFileMostBytes += part.areaFileMostBytes;
    }
    // Runs found damaged, in grid order, then done again.
    for (RunSlot &slot : plan.slots)
        if (!slot.message.empty())
            complain(std::exchange(slot.message, {}), 0);
    return plan;
}

Json manifestHead(const StudyRequest &study, const Json &identity,
                  std::chrono::system_clock::time_point started) {
    Json head;
    head["program"] = programName;
    head["version"] = study.version;
    head["host"] = hostName();
    head["command"] = study.command;
    for (const auto &[key, value] : identity.items())
        head[key] = value;
    // The last two keys concern merges and are fixed here, as a study joins nothing.
    head["options"] = {{"jobs", study.jobs},
                       {"threads", study.threads},
                       {"resume", study.resume},
                       {"replace", study.replace},
                       {"yes", study.assumeFits},
                       {"out", study.outDir},
                       {"dry_run", study.dryRun},
                       {"netcdf_summary", study.netcdfSummary},
                       {"netcdf_runs", study.netcdfRuns},
                       {"merge", Json::array()},
                       {"allow_incomplete", false}};
    head["started"] = isoTime(started);
    head["ended"] = nullptr;
    head["status"] = "running";
    head["reason"] = "";
    head["exit_status"] = nullptr;
    return head;
}

std::string sizeWords(const RunSize &total) {
    return "about " + sizeText(total.profileFileBytes + total.areaFileBytes) + ", at most " +
           sizeText(total.profileFileMostBytes + total.areaFileMostBytes);
}

} // namespace tarnwick::cli
