#pragma once

namespace tarnwick::cli {

// SIGINT and SIGTERM stop a run as Abort does in the window. The handler
// only records the signal; the sweep's poll after every direction reads it.
void installStopSignals();

// The signal that asked the program to stop, 0 while none has.
int stopSignal();

} // namespace tarnwick::cli
