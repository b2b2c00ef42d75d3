#pragma once

#include <cstdint>

namespace tarnwick {

// Shared memory no writer reads any more, kept for this program's next
// file: its pages are there already, where fresh memory faults each one in.
struct SharedMemory {
    int memory = -1; // the memfd
    char *mapped = nullptr;
    std::uint64_t bytes = 0;
    std::uint64_t touched = 0; // the pages written at some time, from the start
};

void releaseSharedMemory(const SharedMemory &shared);

// Kept memory of that size, or new; memory -1 when none can be made.
SharedMemory takeSharedMemory(std::uint64_t bytes);

// Keeps the memory for a later file while few are kept; else releases it.
void keepSharedMemory(const SharedMemory &shared);

} // namespace tarnwick
