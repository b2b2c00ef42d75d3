#pragma once

#include "cli/SingleRun.h"
#include "cli/Study.h"
#include "cli/StudyGrid.h"

#include <cstddef>
#include <optional>
#include <string>

namespace tarnwick::cli {

// One run of a study's grid, as planned and once it has ended.
struct RunSlot {
    std::size_t index = 0;
    std::optional<std::string> row; // the summary row once the run has ended
    RunStatus status = RunStatus::completed;
    std::string message; // the sentence for standard error, naming the run
    std::string reason;  // why it was refused or failed, for its row and the manifest
    bool kept = false;   // finished before, by the study resumed
};

// The run's status in study.json: "not run" for one the study never reached.
std::string slotStatus(const RunSlot &slot);

// One run of the grid into its folder: files under temporary names, renamed
// once complete, then result.tsv with the row and the files' sizes and
// checksums. Runs side by side are threads of this process sharing its one
// writer process.
void runOne(const StudyRequest &study, const StudyGrid &grid, int threads, RunSlot &slot);

// A finished run in the folder that can be kept: the same nine texts and
// data files that are those result.tsv records; why not in why.
std::optional<std::string> keptRow(const StudyRequest &study, const StudyGrid &grid,
                                   std::size_t index, std::string &why);

} // namespace tarnwick::cli
