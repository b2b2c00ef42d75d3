#pragma once

#include <sys/types.h>

namespace tarnwick {

// Files closed in the background: the socket of each tells when the writer
// has written their lines and let go of their lock.

// Remembers the file's socket, its side shut, until the writer is done.
void rememberBackgroundClose(dev_t device, ino_t inode, int channel);

// Waits until the writer is done with that file, if it was closed in the
// background (and takes back the sockets of those done).
void awaitBackgroundCloseOf(dev_t device, ino_t inode);
// The same for every file closed in the background.
void awaitEveryBackgroundClose();

} // namespace tarnwick
