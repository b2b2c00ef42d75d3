#pragma once

#include <string_view>

namespace tarnwick::cli {

// SIGINT, SIGTERM and SIGHUP stop a run as Abort does in the window. The
// handler only records the signal; the sweep's poll after every direction,
// and every step of a study, reads it. A SIGHUP ignored at start (nohup)
// stays ignored.
void installStopSignals();

// The signal that asked the program to stop, 0 while none has.
int stopSignal();

// Where a signal may arrive between two steps of the program: when
// TARNWICK_SIGNAL_AT is "MOMENT:N" for this moment, the program sends itself
// signal N here, so every such moment can be tried as it would happen.
void signalPoint(std::string_view moment);

// The program's end: after a stop signal, once its files are whole, the
// signal is raised again with its default action, so the calling shell sees
// the program killed by it (status 128+N) and stops too; otherwise status.
[[noreturn]] void endProgram(int status);
// The program's end is settled: what its files say happened is signal (0 for
// none), and a stop signal coming later no longer changes how it ends.
void settleStopSignal(int signal);
// A descriptor that turns readable once a stop signal came and stays so, for
// a wait that must end on one (poll); -1 before installStopSignals.
int stopSignalNotification();

} // namespace tarnwick::cli
