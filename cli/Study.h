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
    int jobs = 1;        // runs at once
    bool resume = false; // keep finished runs, redo the others
    int shardIndex = 0;  // this part, 0 to shardCount - 1
    int shardCount = 1;  // parts the grid is cut into; 1 for no --shard
    int threads = 0;     // threads of one run's sweep when the runs go one at a time
    bool showProgress = false;
    bool assumeFits = false;          // --yes: go on though the files may not fit the disk
    bool dryRun = false;              // list the grid and its size, run nothing
    bool printManifest = false;       // --json: the manifest on standard output at the end
    bool netcdfSummary = false;       // the summary also as NetCDF-4, beside summary.tsv
    bool netcdfRuns = false;          // each run also as NetCDF-4, run.nc in its folder
    std::string version;              // of the program, for the manifest
    std::vector<std::string> command; // the command line, for the manifest
};

// The most runs a grid may hold; a larger one is refused before planning.
inline constexpr double largestGrid = 1e7;

// Takes "K/N" from --shard; an empty text leaves the study whole.
std::optional<std::string> parseShard(const std::string &text, StudyRequest &study);

// Runs the study; returns the program's exit status.
int runStudy(const StudyRequest &study);

// Joins the summaries of the shards in dirs into outDir/summary.tsv, copying
// run folders that are not yet in outDir; returns the exit status. Shards of
// different grids are refused (2), and so, unless allowIncomplete, are runs
// that failed or whose folders are missing (1). With netcdfCommand, the
// merged summary is also written as NetCDF-4, its history that command.
int mergeStudies(const std::vector<std::string> &dirs, const std::string &outDir,
                 bool allowIncomplete,
                 const std::optional<std::vector<std::string>> &netcdfCommand = std::nullopt);

// The NetCDF-4 form of a study's or shard's summary: "summary.nc",
// "summary-K-of-N.nc".
std::string netcdfSummaryName(int shardIndex, int shardCount);

// The manifest file of a study or shard: "study.json", "study-K-of-N.json".
std::string manifestName(int shardIndex, int shardCount);

} // namespace tarnwick::cli
