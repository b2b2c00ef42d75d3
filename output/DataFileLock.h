#pragma once

#include <optional>

namespace tarnwick {

// Locks a data file, open for writing as fd, for a run. Its flock is held
// until the file's last line is written, by the writer when it writes the
// file; besides, the program that writes it holds a mark, a read lock of a
// description of its own, which goes with the program however it ends. A
// file locked and unmarked is a stopped run's that its writer is still
// finishing: it is waited for, up to two seconds. Returns the mark's
// descriptor (-1 where none can be made), or nothing with errno set:
// EWOULDBLOCK when another run is writing the file.
std::optional<int> lockDataFile(int fd);

} // namespace tarnwick
