#pragma once

#include "cli/SingleRun.h"

#include <optional>
#include <string>

namespace tarnwick::cli {

// One calculation written as a NetCDF-4 file, offset by offset as it runs,
// and, with writeText, the two data files beside it byte for byte as
// runSingle writes them. The same limits, results and outcomes as runSingle;
// SIGINT and SIGTERM abort it, leaving a file marked "aborted".
SingleRunOutcome runToNetcdf(const SingleRunRequest &request, const std::string &netcdfPath,
                             bool writeText, const std::string &history);

// Sets the NetCDF library up on this thread, before a study's runs side by
// side take turns in it: set up from another thread it has been seen to
// leave its file formats unset. Returns why the library cannot be loaded,
// or nothing.
std::optional<std::string> startNetcdfLibrary();

} // namespace tarnwick::cli
