#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace tarnwick::cli {

// The four result numbers of a study's summary rows as one NetCDF-4 file
// over the grid that identity (a manifest's "grid" and "parameters") names:
// the swept parameters as dimensions, NaN for runs without a result.
// Returns an empty text, or why the file was not written.
std::string writeSummaryNetcdf(const std::string &path, const std::string &summary,
                               const nlohmann::ordered_json &identity, const std::string &history);

} // namespace tarnwick::cli
