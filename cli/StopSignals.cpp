#include "cli/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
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

// After a stop signal the program ends within this time even when its
// writer does not answer (stopped by a debugger, a frozen cgroup): far
// longer than finishing the few megabytes handed over takes.
constexpr int writerAnswerSeconds = 5;

// Ends the program by the signal itself, as the shell should see it.
[[noreturn]] void endBySignal(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    _exit(128 + signal); // not reached: the default action ends the program
}

// Ends the program once a stop signal has come and the bound has passed.
void watchStop() {
    pollfd watched{notificationPipe[0], POLLIN, 0};
    while (::poll(&watched, 1, -1) < 0 && errno == EINTR) {
    }
    std::this_thread::sleep_for(std::chrono::seconds(writerAnswerSeconds));
    static const char text[] =
        "tarnwick-run: the writer process has not answered for 5 s since the stop (is it "
        "stopped?); ending without it: the lines it has not written are missing from the end "
        "of the data file, and it writes them if it goes on\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
    endBySignal(stopSignal());
}

} // namespace

void installStopSignals() {
    if (notificationPipe[0] < 0 && ::pipe2(notificationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        notificationPipe[0] = notificationPipe[1] = -1;
    // Without a thread to spare (ulimit -u) the program waits as before.
    if (notificationPipe[0] >= 0)
        try {
            std::thread(watchStop).detach();
        } catch (...) { // no thread or no memory for one
        }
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
    endBySignal(signal);
}

void settleStopSignal(int signal) {
    settledSignal.store(signal);
}

int stopSignalNotification() {
    return notificationPipe[0];
}

} // namespace tarnwick::cli
