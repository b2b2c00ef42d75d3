/*
 * Lends out shared memory mappings and keeps returned ones, so that a later request for the same
 * size need not create one. A block leaves the list while it is lent, and comes back through
 * keepSharedMemory, which lists or releases it. One mutex guards the list and its owner's process
 * id.
 */
#include "output/SharedMemoryPool.h"

#include "output/WriterProtocol.h"

#include <mutex>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace tarnwick {
namespace {

// As many as a study's runs at once may use, holding no more pages in all
// than a large run's two files use.
constexpr std::size_t sharedMemoryKept = 64;
constexpr std::uint64_t sharedMemoryKeptBytes = 2 * writer::memoryBytes;
std::mutex sharedMemoryMutex;
std::vector<SharedMemory> keptSharedMemory;
pid_t sharedMemoryOwner = 0;

} // namespace

void releaseSharedMemory(const SharedMemory &shared) {
    if (shared.mapped != nullptr)
        ::munmap(shared.mapped, shared.bytes);
    if (shared.memory >= 0)
        ::close(shared.memory);
}

SharedMemory takeSharedMemory(std::uint64_t bytes) {
    {
        std::lock_guard lock(sharedMemoryMutex);
        if (sharedMemoryOwner != ::getpid()) {
            // Parent and child share the pages of these mappings, so reusing one here would let
            // both write the same memory.
            keptSharedMemory.clear(); // a fork()'s copy: the parent's memory
            sharedMemoryOwner = ::getpid();
        }
        for (auto kept = keptSharedMemory.begin(); kept != keptSharedMemory.end(); ++kept)
            if (kept->bytes == bytes) {
                // Copied first, since erase invalidates the iterator. The block still holds its
                // earlier contents.
                const SharedMemory taken = *kept;
                keptSharedMemory.erase(kept);
                return taken;
            }
    }
    SharedMemory made;
    made.memory = ::memfd_create("tarnwick-lines", MFD_CLOEXEC);
    made.bytes = bytes;
    void *mapped = MAP_FAILED;
    if (made.memory >= 0 && ::ftruncate(made.memory, static_cast<off_t>(bytes)) == 0)
        mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, made.memory, 0);
    if (mapped == MAP_FAILED) {
        releaseSharedMemory(made);
        return {};
    }
    made.mapped = static_cast<char *>(mapped);
    return made;
}

void keepSharedMemory(const SharedMemory &shared) {
    {
        std::lock_guard lock(sharedMemoryMutex);
        // Counts touched bytes, not mapped size, starting with the block coming back.
        std::uint64_t kept = shared.touched;
        for (const SharedMemory &other : keptSharedMemory)
            kept += other.touched;
        // In a forked child that has taken nothing yet, the owner is still the parent, so the
        // block is released.
        if (sharedMemoryOwner == ::getpid() && keptSharedMemory.size() < sharedMemoryKept &&
            kept <= sharedMemoryKeptBytes) {
            keptSharedMemory.push_back(shared);
            return;
        }
    }
    releaseSharedMemory(shared);
}

} // namespace tarnwick
