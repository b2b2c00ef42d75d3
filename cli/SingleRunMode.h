#pragma once

#include "cli/ParamsFile.h"
#include "cli/SingleRun.h"

#include <string>
#include <vector>

namespace tarnwick::cli {

// A single run as the command line asks for it: its two files (or its
// NetCDF file), the four result texts and the caption on standard output.
struct SingleRunMode {
    FieldTexts typed;
    ParamsOrigins origins;
    std::string profilePath = "profile.dat";
    std::string areaPath = "area.dat";
    std::string netcdfPath; // a NetCDF-4 file of the run besides, when not empty
    bool text = true;       // ProfileFile and AreaFile too
    bool asJson = false;
    bool showProgress = false;
    bool assumeFits = false;
    int threads = 0;
    std::vector<std::string> command; // for the NetCDF history
};

// Runs it; returns the exit status.
int runSingleMode(const SingleRunMode &mode);

} // namespace tarnwick::cli
