/*
 * Lists what a study would do without running it. Each slot of the plan is checked against the
 * means of this machine, which gives a manifest entry and, apart from it, the memory the run
 * needs. The entries then go to standard output, either as a manifest (--json) or as one
 * tab-separated line per run with totals below. One refused run is enough to make the exit status
 * exitRefused, in both forms.
 */
#include "cli/Complaint.h"
#include "cli/ExitStatus.h"
#include "cli/StudyFiles.h"
#include "cli/StudyPlan.h"
#include "output/Calculation.h"

#include <algorithm>
#include <iostream>
#include <variant>

namespace tarnwick::cli {

namespace {

// The run checked as the study will check it: its entry, refused or not,
// and the memory it takes when it goes.
ManifestRun checkedRun(const StudyRequest &study, const StudyGrid &grid, const RunSlot &slot,
                       double bytes, const MachineMeans &means, double &memory) {
    ManifestRun run{slot.index, grid.runName(slot.index), "", bytes, ""};
    // A kept run is not planned again, so memory stays as the caller set it and the run adds
    // nothing to the peak.
    if (slot.kept) {
        run.status = "finished";
        return run;
    }
    const FieldTexts typed = grid.fields(slot.index, study.base);
    const std::variant<RunPlan, RunRefusal> admission = planRun(typed, means);
    if (const RunRefusal *refusal = std::get_if<RunRefusal>(&admission)) {
        run.status = "refused";
        run.reason = refusalText(*refusal, typed);
        return run;
    }
    memory = std::get<RunPlan>(admission).size.memoryBytes;
    return run;
}

} // namespace

int listDryRun(const StudyRequest &study, const StudyGrid &grid, Json head, const StudyPlan &plan) {
    // Never more at once than there are slots: --jobs 8 with 3 slots counts as 3. The inner max
    // keeps the upper bound at 1 for an empty plan, as std::clamp needs a range that is not
    // reversed.
    const int jobs = std::clamp<int>(study.jobs, 1, std::max<int>(1, plan.slots.size()));
    const MachineMeans means = thisMachine(jobs > 1 ? 1 : study.threads);
    std::vector<ManifestRun> runs;
    double largest = 0;
    std::size_t refused = 0;
    for (std::size_t i = 0; i < plan.slots.size(); ++i) {
        double memory = 0;
        runs.push_back(checkedRun(study, grid, plan.slots[i], plan.sizes[i], means, memory));
        largest = std::max(largest, memory);
        refused += runs.back().status == "refused" ? 1 : 0;
    }
    const std::optional<double> available = freeBytesIn(study.outDir);
    const int status = refused > 0 ? exitRefused : exitSuccess;
    if (study.printManifest) {
        head["size_bytes"] = plan.total.profileFileBytes + plan.total.areaFileBytes;
        head["most_bytes"] = plan.total.profileFileMostBytes + plan.total.areaFileMostBytes;
        head["memory_bytes_per_run"] = largest;
        // An upper estimate, as if the largest run filled every place: 2 GB with 4 jobs gives 8
        // GB.
        head["memory_bytes"] = largest * jobs;
        head["refused_runs"] = refused;
        head["status"] = refused > 0 ? "some runs would be refused" : "planned";
        std::cout << manifestText(head, runs);
        return status;
    }
    for (const ManifestRun &run : runs)
        std::cout << run.index << '\t' << run.run << '\t'
                  << (run.status.empty() ? sizeText(run.sizeBytes) : run.status)
                  << (run.reason.empty() ? "" : ": " + run.reason) << '\n';
    std::cout << runs.size() << (runs.size() == 1 ? " run" : " runs") << ", data files of "
              << sizeWords(plan.total);
    if (available)
        std::cout << "; " << sizeText(*available) << " free in " << study.outDir;
    std::cout << "\npeak memory: about " << sizeText(largest) << " for the largest run, about "
              << sizeText(largest * jobs) << " for " << jobs
              << (jobs == 1 ? " run" : " runs at once") << " (--jobs " << jobs << ")\n";
    if (refused > 0)
        complain(std::to_string(refused) + " of " + std::to_string(runs.size()) +
                     " runs would be refused",
                 status);
    return status;
}

} // namespace tarnwick::cli
