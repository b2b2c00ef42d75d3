#pragma once

#include "model/GrowthTables.h"
#include "model/OffsetSweep.h"
#include "model/RunParameters.h"
#include "output/GrownOffsetSink.h"
#include "output/RunDataFiles.h"
#include "output/SweepProgress.h"

#include <optional>

namespace tarnwick {

// The threads a sweep grows offsets on: TARNWICK_THREADS when it holds a
// whole number from 1, else the CPUs the process may use (usableCpus).
int sweepThreads();

// The CPUs this process may use: those of its affinity mask, no more than
// its cgroup's CPU quota allows, and under Slurm no more than the task was
// given (SLURM_CPUS_PER_TASK); at least 1.
int usableCpus();

// The threads TARNWICK_THREADS asks for, when it holds a whole number from 1.
std::optional<int> threadsFromEnvironment();

// The sweep with each offset's directions grown side by side on worker
// threads, a few directions each, into tables of their own, building the
// offset's ProfileFile section together; one stage writes the sections
// strictly in offset order and records finalArea, so both files come out
// byte for byte as from the one-thread sweep. At most a few sections are in memory at once, fewer
// when a section is large.
//
// Returns completed when every offset's section is written. When a stop is
// requested, or a write fails, the workers stop at their next direction and the
// sweep returns aborted; ProfileFile then ends with the "xoffset" lines of
// the first offset not written, as an aborted one-thread sweep leaves it.
// Blocks until the workers have stopped.
SweepOutcome runParallelSweep(const RunParameters &p, GrowthTables &t, RunDataFiles &files,
                              int threads, SweepProgress &progress);
// The same with the data files left out when files is null, and each offset
// handed to sink, when given, once it is written.
SweepOutcome runParallelSweep(const RunParameters &p, GrowthTables &t, RunDataFiles *files,
                              int threads, SweepProgress &progress, GrownOffsetSink *sink);

// Sections kept in memory at once, on any number of threads.
int sectionsInFlight(const RunParameters &p);

// Memory a parallel sweep takes beyond the one-thread run's: the workers'
// growth state and the sections in flight, in bytes.
double parallelSweepExtraBytes(const RunParameters &p, int threads);

} // namespace tarnwick
