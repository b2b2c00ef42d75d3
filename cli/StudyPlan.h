#pragma once

#include "cli/Study.h"
#include "cli/StudyGrid.h"
#include "cli/StudyManifest.h"
#include "cli/StudyRun.h"
#include "output/RunSize.h"

#include <chrono>
#include <vector>

namespace tarnwick::cli {

// The runs of this study or shard, those finished before kept (with
// --resume), and what the others will take of the disk.
struct StudyPlan {
    std::vector<RunSlot> slots;
    std::vector<double> sizes; // bytes of each slot's data files, 0 when kept
    RunSize total;
};

// Plans the runs; nothing when a stop signal came meanwhile.
std::optional<StudyPlan> planStudy(const StudyRequest &study, const StudyGrid &grid);

// The manifest's head, every key but the runs.
Json manifestHead(const StudyRequest &study, const Json &identity,
                  std::chrono::system_clock::time_point started);

// "about 12 MB, at most 20 MB"
std::string sizeWords(const RunSize &total);

// --dry-run: every run checked as the study would check it and listed with
// its size, or its refusal; the disk and memory the study takes. Status 2
// when a run would be refused.
int listDryRun(const StudyRequest &study, const StudyGrid &grid, Json head, const StudyPlan &plan);

} // namespace tarnwick::cli
