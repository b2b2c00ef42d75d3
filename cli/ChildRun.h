#pragma once

#include "cli/SingleRun.h"

#include <string>

namespace tarnwick::cli {

// Runs one calculation in a tarnwick-run process of its own and returns what
// runSingle would have. A study's runs go side by side this way, each a
// tarnwick-run of its own in a process group of its own. scratchPrefix names
// the two files that take the child's output, created anew and removed
// afterwards. A stop signal is passed on to the child, which also ends when
// this process does.
SingleRunOutcome runInChildProcess(const SingleRunRequest &request,
                                   const std::string &scratchPrefix);

} // namespace tarnwick::cli
