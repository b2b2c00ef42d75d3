#pragma once

#include <cstdint>
#include <string>

namespace tarnwick::bench {

// What the machine itself allows, measured beside a benchmark's targets in
// the same rounds, so that each target is told as a ratio to a limit taken
// under the same load.

// Seconds for plain write(2) calls of bytes to a new file named fileName,
// closed, then removed. A file written afresh, as a run's is, not one
// emptied first: emptying a full file makes some file systems write it back
// at close.
double plainWriteSeconds(const std::string &fileName, std::uintmax_t bytes);

// The machine's parallel ceiling: a compute loop that touches no memory,
// alone on one thread and as copies at once on as many threads. perCore()
// is what one of copies cores gives against one core alone (1 on a machine
// whose cores share nothing): the best a parallel run can reach per core.
struct ParallelCeiling {
    int copies = 1;
    double aloneSeconds = 0;
    double togetherSeconds = 0; // until the last copy ends
    double perCore() const { return togetherSeconds > 0 ? aloneSeconds / togetherSeconds : 0; }
};
ParallelCeiling parallelCeiling(int copies);

// The load averages as uptime(1) prints them, "1.02, 0.97, 0.85".
std::string loadAverages();

} // namespace tarnwick::bench
