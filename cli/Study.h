#pragma once

#include "cli/ParamsFile.h"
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
    ParamsOrigins origins;           // "FILE:LINE" of those the --params file set
    std::vector<std::string> sweeps; // "NAME=FROM:TO:STEP" or "NAME=a,b,c"
    std::string outDir;
    int jobs = 1;               // runs at once
    bool resume = false;        // keep finished runs, redo the others
    bool replace = false;       // --replace: a study the folder holds gives way to this one
    int shardIndex = 0;         // this part, 0 to shardCount - 1
    int shardCount = 1;         // parts the grid is cut into; 1 for no --shard, 0: as the plan says
    int threads = 0;            // threads of one run's sweep when the runs go one at a time
    bool showProgress = false;  // the bar on a terminal
    bool progressLines = false; // --progress: a line per run, for logs
    bool assumeFits = false;    // --yes: go on though the files may not fit the disk
    bool dryRun = false;        // list the grid and its size, run nothing
    bool printManifest = false; // --json: the manifest on standard output at the end
    bool netcdfSummary = false; // the summary also as NetCDF-4, beside summary.tsv
    bool netcdfRuns = false;    // each run also as NetCDF-4, run.nc in its folder
    bool twoLevel = false;      // run folders in part-NNNN folders, as the plan says
    std::string version;        // of the program, for the manifest
    std::vector<std::string> command; // the command line, for the manifest
};

// The most runs a grid may hold; a larger one is refused before planning.
inline constexpr double largestGrid = 1e7;

// Takes "K/N" from --shard, or "K" alone for N from the study's plan in its
// folder; an empty text leaves the study whole.
std::optional<std::string> parseShard(const std::string &text, StudyRequest &study);

// Runs the study; returns the program's exit status.
int runStudy(const StudyRequest &study);

// Joins the summaries of the shards in dirs into outDir/summary.tsv, copying
// run folders that are not yet in outDir; returns the exit status. Shards of
// different grids or of another version are refused (2), and so, unless
// allowIncomplete, are missing shards and runs that failed, whose folders are
// missing or whose files differ from those they recorded (1). With
// netcdfSummary, the merged summary is also written as NetCDF-4.
struct MergeRequest {
    std::vector<std::string> dirs;
    std::string outDir;
    bool allowIncomplete = false;
    bool netcdfSummary = false;
    std::string version;              // of the program, which must have written the shards
    std::vector<std::string> command; // for the manifest and the NetCDF history
};
int mergeStudies(const MergeRequest &merge);

} // namespace tarnwick::cli
