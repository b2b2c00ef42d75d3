#include "cli/StudyRun.h"

#include "cli/Complaint.h"
#include "cli/RunFiles.h"
#include "cli/RunFolder.h"
#include "cli/StopSignals.h"
#include "cli/StudyFiles.h"
#include "cli/SummaryRow.h"
#include "model/InputFields.h"
#ifdef TARNWICK_WITH_NETCDF
#include "cli/NetcdfRun.h"
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace tarnwick::cli {
namespace fs = std::filesystem;

namespace {

// The files a run of the study writes, by their names in its folder.
std::vector<std::string> dataFileNames(const StudyRequest &study) {
    std::vector<std::string> names{"profile.dat", "area.dat"};
    if (study.netcdfRuns)
        names.emplace_back("run.nc");
    return names;
}

// A run on this process's own threads, with its NetCDF file when asked for;
// the file's history is the time and the study's command.
SingleRunOutcome runInThisProcess(const SingleRunRequest &request,
                                  const std::vector<std::string> &command) {
#ifdef TARNWICK_WITH_NETCDF
    if (!request.netcdfPath.empty())
        return runToNetcdf(request, request.netcdfPath, true, historyLine(command));
#else
    (void)command;
#endif
    return runSingle(request);
}

// A parameter the --params file gave, and no sweep, is named by its line there.
std::string refusalWords(const StudyRequest &study, const StudyGrid &grid, const FieldTexts &typed,
                         const std::string &message) {
    ParamsOrigins origins = study.origins;
    for (const GridAxis &axis : grid.axes())
        origins[static_cast<std::size_t>(axis.field->field)].clear();
    return paramsLineRefusal(typed, origins).value_or(message);
}

// The folder made and emptied of the run's earlier files (and their part
// names); or why not, a folder that links could have been planted in too.
std::string preparedFolder(const fs::path &dir, const std::vector<std::string> &names) {
    std::vector<fs::path> stale{resultFile};
    for (const std::string &name : names) {
        stale.emplace_back(name);
        stale.emplace_back(name + partSuffix);
    }
    return prepareRunFolder(dir, stale);
}

// The complete files under their names, recorded for result.tsv; or why not.
std::string finishedFiles(const fs::path &dir, const std::vector<std::string> &names,
                          std::vector<FileRecord> &records) {
    for (const std::string &name : names) {
        const fs::path path = dir / name;
        std::error_code error;
        fs::rename(path.string() + partSuffix, path, error);
        if (error)
            return path.string() + ": " + error.message();
        std::string reason;
        std::optional<FileRecord> record = recordFile(path, name, reason);
        if (!record)
            return path.string() + ": " + reason;
        records.push_back(std::move(*record));
    }
    return {};
}

// A failed run's pieces give their room back to the summary and manifest;
// its folder goes too when nothing else is in it.
void dropFiles(const fs::path &dir, const std::vector<std::string> &names) {
    std::error_code error;
    for (const std::string &file : names) {
        fs::remove(dir / file, error);
        fs::remove(dir / (file + partSuffix), error);
    }
    // Never a file of the user's that stood where the folder should go.
    if (fs::is_directory(fs::symlink_status(dir, error)) && fs::is_empty(dir, error))
        fs::remove(dir, error);
}

void markFailed(RunSlot &slot, const std::string &name, const std::string &reason) {
    slot.status = RunStatus::failed;
    slot.reason = reason;
    slot.message = name + ": " + reason;
}

} // namespace

std::string slotStatus(const RunSlot &slot) {
    if (slot.kept)
        return "completed";
    if (!slot.row && slot.status == RunStatus::completed)
        return "not run";
    return statusName(slot.status);
}

void runOne(const StudyRequest &study, const StudyGrid &grid, int threads, RunSlot &slot) {
    const std::string name = grid.runName(slot.index);
    const fs::path dir = fs::path(study.outDir) / runFolder(slot.index, name, study.twoLevel);
    const std::vector<std::string> names = dataFileNames(study);
    SingleRunRequest request;
    request.typed = grid.fields(slot.index, study.base);
    request.profilePath = (dir / "profile.dat").string() + partSuffix;
    request.areaPath = (dir / "area.dat").string() + partSuffix;
    request.threads = threads;
    request.assumeFits = true; // the disk was weighed once for the whole study
    if (study.netcdfRuns)
        request.netcdfPath = (dir / "run.nc").string() + partSuffix;
    const auto start = std::chrono::steady_clock::now();
    SingleRunOutcome outcome;
    outcome.normalised = normalisedFields(request.typed);
    outcome.status = RunStatus::failed;
    outcome.message = preparedFolder(dir, names);
    if (outcome.message.empty())
        outcome = runInThisProcess(request, study.command);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    slot.status = outcome.status;
    if (outcome.status == RunStatus::aborted) {
        if (stopSignal() == 0)
            slot.message = name + ": the run was stopped by a signal from outside the study";
        return; // neither finished nor failed: a resumed study runs it again
    }
    slot.reason = outcome.status == RunStatus::refused
                      ? refusalWords(study, grid, request.typed, outcome.message)
                      : outcome.message;
    slot.message = slot.reason.empty() ? std::string() : name + ": " + slot.reason;
    std::vector<FileRecord> records;
    if (outcome.status == RunStatus::completed)
        if (std::string why = finishedFiles(dir, names, records); !why.empty()) {
            outcome.status = RunStatus::failed;
            markFailed(slot, name, why);
        }
    if (outcome.status == RunStatus::failed) {
        dropFiles(dir, names);
        slot.row = summaryRow(slot.index, name, outcome, slot.reason, seconds);
        return; // a failure of the machine, not of the run: tried again on resume
    }
    const std::string row = summaryRow(slot.index, name, outcome, slot.reason, seconds);
    std::string reason;
    if (!writeWhole(dir / resultFile, row + "\n" + recordLines(records), reason)) {
        outcome.status = RunStatus::failed;
        markFailed(slot, name, (dir / resultFile).string() + ": " + reason);
        dropFiles(dir, names);
        slot.row = summaryRow(slot.index, name, outcome, slot.reason, seconds);
        return;
    }
    slot.row = row;
}

std::optional<std::string> keptRow(const StudyRequest &study, const StudyGrid &grid,
                                   std::size_t index, std::string &why) {
    const std::string name = grid.runName(index);
    const fs::path dir = fs::path(study.outDir) / runFolder(index, name, study.twoLevel);
    const std::optional<FinishedRun> finished = readFinishedRun(dir);
    if (!finished)
        return std::nullopt;
    // Kept only when it ran from the same nine texts: the parameters not
    // swept may have changed since.
    // The index aside: a grid grown by values gives a run another index.
    const FieldTexts normalised = normalisedFields(grid.fields(index, study.base));
    const std::string part = parametersPart(index, name, normalised);
    const std::size_t tab = finished->row.find('\t');
    if (tab == std::string::npos ||
        finished->row.compare(tab, part.size() - part.find('\t'), part, part.find('\t')) != 0)
        return std::nullopt;
    const std::string row = std::to_string(index) + finished->row.substr(tab);
    const std::string status = rowStatus(row);
    if (status == "refused")
        return row;
    if (status != "completed")
        return std::nullopt;
    why = filesDifference(dir, *finished);
    if (!why.empty()) {
        why = name + ": " + why + "; the run is done again";
        return std::nullopt;
    }
    return row;
}

} // namespace tarnwick::cli
