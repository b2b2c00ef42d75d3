#pragma once

#include "cli/Study.h"
#include "cli/StudyFiles.h"
#include "cli/StudyManifest.h"

#include <optional>
#include <string>

namespace tarnwick::cli {

// Why a study, shard or merge may not work in its folder, and the status.
struct Refusal {
    std::string message;
    int status = 0;
};

// One study per folder. The folder's plan (study-plan.json) names the study
// it holds: the grid, the fixed parameters, the shard count and the version.
// The shards of that study share the folder (a shared hold on .study.lock),
// each shard alone (an exclusive one on its own lock); a merge or --replace
// holds the folder alone.
class StudyFolder {
  public:
    // Takes the folder for this study or shard, writing its plan when the
    // folder has none; refused when another study holds it, when this one
    // is there already without --resume or --replace, or while it runs.
    std::optional<Refusal> claim(const StudyRequest &study, const Json &identity);
    // Takes the folder for a merge whose shards are of identity: refused
    // while a study runs there or when it holds a complete study of another
    // grid.
    std::optional<Refusal> claimForMerge(const std::string &outDir, const Json &identity);

    // The plan this study wrote goes again: refused before its first run, it
    // leaves the folder as it found it.
    void abandon();

  private:
    std::optional<Refusal> checkPlan(const StudyRequest &study, const Json &identity,
                                     const Json &plan);
    std::optional<Refusal> replaceStudy(const StudyRequest &study, const Json &identity,
                                        const Json &plan);

    std::optional<FolderLock> studyLock_;
    std::optional<FolderLock> shardLock_;
    std::string wrotePlan_; // the plan's path, when this study wrote it
};

// Why this study would be refused in its folder, for --dry-run: the folder
// holds another study, or this one already; nothing when it may start.
std::optional<Refusal> folderRefusal(const StudyRequest &study, const Json &identity);

// Whether the plan in outDir keeps the run folders two levels deep; a plan
// of an earlier program, or none, keeps them flat.
bool plannedTwoLevel(const std::string &outDir);

// N of the study's plan in outDir, for "--shard K"; or why there is none.
std::optional<int> plannedShardCount(const std::string &outDir, std::string &why);

} // namespace tarnwick::cli
