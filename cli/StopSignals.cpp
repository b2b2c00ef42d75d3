#include "cli/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include <fcntl.h>
#include <unistd.h>

namespace tarnwick::cli {
namespace {

// Lock-free, so the handler may store it and every run of a study read it.
std::atomic<int> receivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Once the manifest is written, the signal it tells of; -1 while unsettled.
std::atomic<int> settledSignal{-1};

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
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        sigaction(signal, nullptr, &before);
        if (signal == SIGHUP && before.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

int stopSignal() {
    return receivedSignal.load(std::memory_order_relaxed);
}

void signalPoint(std::string_view moment) {
    static const std::string_view wanted = [] {
        const char *text = std::getenv("TARNWICK_SIGNAL_AT");
        return std::string_view(text == nullptr ? "" : text);
    }();
    if (wanted.size() <= moment.size() + 1 || wanted.substr(0, moment.size()) != moment ||
        wanted[moment.size()] != ':')
        return;
    int signal = 0;
    const std::string_view number = wanted.substr(moment.size() + 1);
    if (std::from_chars(number.data(), number.data() + number.size(), signal).ec == std::errc())
        std::raise(signal);
}

void endProgram(int status) {
    // A stopped run's data file is left to the writer, which finishes its
    // lines under the file's lock: the next run on it waits for them.
    std::fflush(nullptr);
    const int settled = settledSignal.load();
    const int signal = settled >= 0 ? settled : stopSignal();
    if (signal == 0)
        std::exit(status);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    _exit(128 + signal); // not reached: the default action ends the program
}

void settleStopSignal(int signal) {
    settledSignal.store(signal);
}

int stopSignalNotification() {
    return notificationPipe[0];
}

} // namespace tarnwick::cli
