#include "cli/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace tarnwick::cli {
namespace {

// Lock-free, so the handler may store it and every run of a study read it.
std::atomic<int> receivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Written once by the handler and never read, so every waiter sees it.
int notificationPipe[2] = {-1, -1};

extern "C" void recordStopSignal(int signal) {
    int none = 0;
    if (receivedSignal.compare_exchange_strong(none, signal) && notificationPipe[1] >= 0) {
        const int saved = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(notificationPipe[1], &byte, 1);
        errno = saved;
    }
}

} // namespace

void installStopSignals() {
    if (notificationPipe[0] < 0 && ::pipe2(notificationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        notificationPipe[0] = notificationPipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = recordStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stopSignal() {
    return receivedSignal.load(std::memory_order_relaxed);
}

int stopSignalNotification() {
    return notificationPipe[0];
}

} // namespace tarnwick::cli
