#pragma once

#include "model/RunParameters.h"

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

} // namespace tarnwick
