#include "cli/StudyPlan.h"

#include "cli/Complaint.h"
#include "cli/StopSignals.h"
#include "cli/StudyFiles.h"

namespace tarnwick::cli {

std::optional<StudyPlan> planStudy(const StudyRequest &study, const StudyGrid &grid) {
    StudyPlan plan;
    const auto step = static_cast<std::size_t>(study.shardCount);
    for (auto i = static_cast<std::size_t>(study.shardIndex); i < grid.size(); i += step) {
        signalPoint("planning");
        if (stopSignal() != 0)
            return std::nullopt;
        RunSlot slot;
        slot.index = i;
        if (study.resume) {
            std::string why;
            slot.row = keptRow(study, grid, i, why);
            slot.kept = slot.row.has_value();
            if (!why.empty())
                complain(why, 0);
        }
        const FieldTexts fields = grid.fields(i, study.base);
        double bytes = 0;
        if (!slot.kept && !checkRunLimits(fields)) {
            const RunSize size = estimateRunSize(readRunParameters(normalisedFields(fields)));
            plan.total.profileFileBytes += size.profileFileBytes;
            plan.total.areaFileBytes += size.areaFileBytes;
            plan.total.profileFileMostBytes += size.profileFileMostBytes;
            plan.total.areaFileMostBytes += size.areaFileMostBytes;
            bytes = size.profileFileBytes + size.areaFileBytes;
        }
        plan.sizes.push_back(bytes);
        plan.slots.push_back(std::move(slot));
    }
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
