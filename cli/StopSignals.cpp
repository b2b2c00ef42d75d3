#include "cli/StopSignals.h"

#include <atomic>
#include <csignal>

namespace tarnwick::cli {
namespace {

// Lock-free, so the handler may store it and every run of a study read it.
std::atomic<int> receivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void recordStopSignal(int signal) {
    int none = 0;
    receivedSignal.compare_exchange_strong(none, signal);
}

} // namespace

void installStopSignals() {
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

} // namespace tarnwick::cli
