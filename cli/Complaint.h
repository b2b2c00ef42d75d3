#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tarnwick::cli {

inline constexpr const char *programName = "tarnwick-run";

// "tarnwick-run: MESSAGE" on standard error, control bytes written out;
// returns status, so that a refusal reads "return complain(..., status)".
int complain(const std::string &message, int status);

// "2026-12-20T16:05:03Z"
std::string isoTime(std::chrono::system_clock::time_point when);

// The history line of a NetCDF file: the time it is made and the command.
std::string historyLine(const std::vector<std::string> &command);

} // namespace tarnwick::cli
