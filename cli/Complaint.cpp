/*
 * Words the command line's error messages and the time-stamped history line, whose time comes from
 * isoTime in UTC.
 */
#include "cli/Complaint.h"

#include "cli/ProgressBar.h"

#include <ctime>
#include <iostream>

namespace tarnwick::cli {

int complain(const std::string &message, int status) {
    std::cerr << programName << ": " << visibleText(message) << '\n';
    return status;
}

std::string isoTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    const auto two = [](int value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 give "2026-12".
    return std::to_string(utc.tm_year + 1900) + "-" + two(utc.tm_mon + 1) + "-" + two(utc.tm_mday) +
           "T" + two(utc.tm_hour) + ":" + two(utc.tm_min) + ":" + two(utc.tm_sec) + "Z";
}

std::string historyLine(const std::vector<std::string> &command) {
    std::string history = isoTime(std::chrono::system_clock::now());
    // Arguments are joined by single spaces without quoting, so one holding a space reads as two.
    for (const std::string &argument : command)
        history += " " + argument;
    return history;
}

} // namespace tarnwick::cli
