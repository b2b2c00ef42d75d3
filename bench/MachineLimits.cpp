/*
 * Times a plain file write and a fixed compute loop, and reads the kernel's load figures. Both
 * timings use the steady clock, so setting the system time cannot bend them. The loop runs alone
 * first and is joined before its copies start, so the two times do not overlap.
 */
#include "MachineLimits.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

namespace tarnwick::bench {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Eight independent chains of multiplications and additions, in registers:
// about 40 ms on one core of a current processor.
double computeLoop() {
    double x[8] = {1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8};
    // Each step pulls v towards 1, where v * 0.9999999 + 1e-7 gives v back: 1.8 becomes
    // 1.79999992. The values neither overflow nor shrink to slow denormals.
    for (long n = 0; n < 20'000'000; ++n)
        for (double &v : x)
            v = v * 0.9999999 + 1e-7;
    double sum = 0;
    for (const double v : x)
        sum += v;
    return sum;
}

} // namespace

double plainWriteSeconds(const std::string &fileName, std::uintmax_t bytes) {
    static const std::vector<char> block(std::size_t{8} << 20, 'x');
    ::unlink(fileName.c_str());
    const auto start = Clock::now();
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    for (std::uintmax_t left = bytes; fd >= 0 && left > 0;) {
        // A short write takes only n off left, and the next call carries on: 20 MiB go as 8, 8 and
        // 4.
        const std::size_t part =
            static_cast<std::size_t>(std::min<std::uintmax_t>(left, block.size()));
        const ssize_t n = ::write(fd, block.data(), part);
        if (n <= 0)
            break;
        left -= static_cast<std::uintmax_t>(n);
    }
    if (fd >= 0)
        ::close(fd);
    const double seconds = secondsSince(start);
    ::unlink(fileName.c_str());
    return seconds;
}

ParallelCeiling parallelCeiling(int copies) {
    ParallelCeiling ceiling;
    ceiling.copies = std::max(1, copies);
    // Each copy's result is kept, so that no copy's loop is left out.
    std::vector<double> sums(static_cast<std::size_t>(ceiling.copies) + 1);
    const auto run = [&sums](std::size_t k) { sums[k] = computeLoop(); };

    auto start = Clock::now();
    // The lone run fills the extra last slot, leaving 0 to copies - 1 to the threads.
    std::thread(run, ceiling.copies).join();
    ceiling.aloneSeconds = secondsSince(start);

    // All copies wait at the start line, so that none runs alone first.
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < ceiling.copies; ++i)
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (!go.load())
                std::this_thread::yield();
            run(static_cast<std::size_t>(i));
        });
    while (ready.load() < ceiling.copies)
        std::this_thread::yield();
    // Taken before go is set, so no copy's work escapes the clock, while creating the threads is
    // not counted.
    start = Clock::now();
    go.store(true);
    for (std::thread &t : threads)
        t.join();
    ceiling.togetherSeconds = secondsSince(start);
    // Volatile writes must happen, so the compiler cannot drop the sums as unused.
    volatile double kept = 0;
    for (const double sum : sums)
        kept = kept + sum;
    return ceiling;
}

std::string loadAverages() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + ", " + five + ", " + fifteen;
}

} // namespace tarnwick::bench
