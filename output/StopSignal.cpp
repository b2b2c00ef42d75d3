#include "output/StopSignal.h"

#include <cerrno>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace tarnwick {

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() {
    if (fd_ >= 0)
        ::close(fd_);
}

void StopSignal::set() {
    set_.store(true);
    if (fd_ < 0)
        return;
    const std::uint64_t one = 1;
    // Never read: a full counter is still readable, so a failed write loses nothing.
    while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

} // namespace tarnwick
