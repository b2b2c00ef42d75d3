#pragma once

namespace tarnwick::cli {

// SIGINT and SIGTERM stop a run as Abort does in the window. The handler
// only records the signal; the sweep's poll after every direction reads it.
void installStopSignals();

// The signal that asked the program to stop, 0 while none has.
int stopSignal();

// A descriptor that turns readable once a stop signal came and stays so, for
// a wait that must end on one (poll); -1 before installStopSignals.
int stopSignalNotification();

} // namespace tarnwick::cli
