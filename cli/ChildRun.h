#pragma once

#include "cli/SingleRun.h"

#include <string>

namespace tarnwick::cli {

// Runs one calculation in a tarnwick-run process of its own and returns what
// runSingle would have. A study's runs go side by side this way rather than
// on threads of one process: each data file's writer is a forked process,
// and a fork copies and write-protects the memory of every thread of the
// program that forks. scratchPrefix names the two files that take the
// child's output, created anew and removed afterwards. A stop signal is
// passed on to the child, which also ends when this process does.
SingleRunOutcome runInChildProcess(const SingleRunRequest &request,
                                   const std::string &scratchPrefix);

} // namespace tarnwick::cli
