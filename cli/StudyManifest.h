#pragma once

#include "cli/StudyGrid.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::cli {

using Json = nlohmann::ordered_json;

// What makes two studies the same study: the grid, the parameters not swept
// and the part of the grid.
Json studyIdentity(const StudyGrid &grid, const FieldTexts &base, int shardIndex, int shardCount);

// How the study recorded in a manifest or plan differs from this one, in a
// few words; empty when it does not. sameShard: the part must agree too.
std::string identityDifference(const Json &there, const Json &here, bool sameShard);

// Whether the study here is the one there with values added to its swept
// parameters, and nothing else changed: its finished runs can be kept.
bool onlyAddsValues(const Json &there, const Json &here);

// "it was written by tarnwick-run 2.9, this is 3.0"; empty when the same.
std::string versionDifference(const Json &there, const std::string &version);

// The manifest or plan in file: nothing when there is none, an empty
// object when it cannot be read as one.
std::optional<Json> readManifest(const std::filesystem::path &file);

// The grid a manifest or plan records, to name its runs' folders.
std::optional<StudyGrid> recordedGrid(const Json &manifest);

// A run's entry in study.json.
struct ManifestRun {
    std::size_t index = 0;
    std::string run;
    std::string status;
    double sizeBytes = -1; // for --dry-run
    std::string reason;    // why it was refused or failed
};

// study.json: the head (program, version, host, command, grid, options,
// times, status), then the runs, one a line, written by hand so that a large
// grid takes no tree of objects. Merged or not, the same keys.
std::string manifestText(const Json &head, const std::vector<ManifestRun> &runs);

} // namespace tarnwick::cli
