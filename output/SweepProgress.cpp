/*
 * Signals a sweep's changes through an eventfd that is only a doorbell: the new state is stored
 * first and the descriptor written after, so a follower that drains and then looks misses no
 * change.
 */
#include "output/SweepProgress.h"

#include <cerrno>
#include <cstdint>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

namespace tarnwick {

SweepProgress::SweepProgress() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SweepProgress::~SweepProgress() {
    if (fd_ >= 0)
        close(fd_);
}

void SweepProgress::notify() {
    if (fd_ < 0)
        return;
    const std::uint64_t one = 1;
    // A full counter is still readable, so a failed write loses nothing.
    while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void SweepProgress::drain() {
    if (fd_ < 0)
        return;
    std::uint64_t count = 0;
    while (read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

void SweepProgress::requestStop() {
    stop_.set();
    {
        // Held during the call, so onStop cannot replace wake_ while it runs; wake_ itself must
        // not call onStop, which would deadlock.
        std::lock_guard lock(wakeMutex_);
        if (wake_)
            wake_();
    }
    notify();
}

void SweepProgress::offsetWritten(int written) {
    written_.store(written);
    notify();
}

void SweepProgress::finish() {
    finished_.store(true);
    notify();
}

void SweepProgress::onStop(std::function<void()> wake) {
    std::lock_guard lock(wakeMutex_);
    wake_ = std::move(wake);
}

} // namespace tarnwick
