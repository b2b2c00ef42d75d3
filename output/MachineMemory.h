#pragma once

namespace tarnwick {

// Bytes of memory the machine can give a new run without swapping (the
// kernel's MemAvailable); infinity when it cannot be told.
double availableMemoryBytes();

} // namespace tarnwick
