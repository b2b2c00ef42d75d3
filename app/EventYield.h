#pragma once

#include <chrono>
#include <cstdint>

namespace tarnwick {

// The sweep yields to the window after every direction, millions of times a
// run. Processing events costs about a microsecond even when none is
// pending, so this hands control to the event loop only once a few
// milliseconds have passed since it last did; the clock itself is read only
// every 64th call. Abort, Quit, Print and repaints are still served within
// a few milliseconds.
class EventYield {
  public:
    explicit EventYield(std::chrono::microseconds interval = std::chrono::microseconds(3000));

    void operator()() {
        if ((++calls_ & 63u) != 0)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastProcessed_ < interval_)
            return;
        processEvents();
        lastProcessed_ = std::chrono::steady_clock::now();
    }

    // Processes every pending event now, whatever the time.
    void processEvents();

  private:
    std::chrono::steady_clock::duration interval_;
    std::chrono::steady_clock::time_point lastProcessed_;
    std::uint32_t calls_ = 0;
};

} // namespace tarnwick
