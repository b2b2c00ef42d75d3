#pragma once

namespace tarnwick::cli {

// The program's exit statuses, GNU style; after a stop signal the program
// ends by the signal itself (128 + N as the shell sees it).
enum ExitStatus : int {
    exitSuccess = 0,
    exitEnvironment = 1, // a file could not be written, a run failed
    exitRefused = 2,     // the input or the grid was refused
};

inline int signalStatus(int signal) {
    return 128 + signal;
}

} // namespace tarnwick::cli
