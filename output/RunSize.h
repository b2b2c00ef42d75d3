#pragma once

#include "model/RunParameters.h"

#include <optional>
#include <string>

namespace tarnwick {

// What a run will take of the machine, estimated before it starts, so that a
// run far beyond the machine is refused instead of failing hours into it.
struct RunSize {
    double memoryBytes = 0;      // tables and the rows kept in memory
    double profileFileBytes = 0; // ProfileFile on disk
    double areaFileBytes = 0;    // AreaFile on disk
};

// A number in the data files takes about 17 characters with its tab; the
// estimate is a typical size, not a bound.
RunSize estimateRunSize(const RunParameters& p);

// "12 kB", "1.6 TB": a size in bytes as the user reads it.
std::string sizeText(double bytes);

// Why a run whose data files go next to fileName cannot fit on that disk,
// or nothing when they fit or the free space cannot be told.
std::optional<std::string> diskShortage(const std::string& fileName, const RunSize& size);

// Why the run does not fit in the memory the machine has free, or nothing.
std::optional<std::string> memoryShortage(const RunSize& size, double availableBytes);

} // namespace tarnwick
