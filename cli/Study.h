#pragma once

#include "model/RunParameters.h"

#include <optional>
#include <string>
#include <vector>

namespace tarnwick::cli {

// A parameter study: the full grid of the --sweep values over the base
// parameters, each run in a folder of its own under outDir, and one summary
// row per run.
struct StudyRequest {
    FieldTexts base;                 // every parameter not swept
    std::vector<std::string> sweeps; // "NAME=FROM:TO:STEP" or "NAME=a,b,c"
    std::string outDir;
    int jobs = 1;        // runs at once
    bool resume = false; // keep finished runs, redo the others
    int shardIndex = 0;  // this part, 0 to shardCount - 1
    int shardCount = 1;  // parts the grid is cut into; 1 for no --shard
    int threads = 0;     // threads of one run's sweep when the runs go one at a time
    bool showProgress = false;
};

// Takes "K/N" from --shard; an empty text leaves the study whole.
std::optional<std::string> parseShard(const std::string &text, StudyRequest &study);

// Runs the study; returns the program's exit status.
int runStudy(const StudyRequest &study);

// Joins the summaries of the shards in dirs into outDir/summary.tsv, copying
// run folders that are not yet in outDir; returns the exit status.
int mergeStudies(const std::vector<std::string> &dirs, const std::string &outDir);

} // namespace tarnwick::cli
