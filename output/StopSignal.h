#pragma once

#include <atomic>

namespace tarnwick {

// A stop request that a wait on descriptors hears at once: the flag, and an
// eventfd that turns readable, and stays so, when the flag is set.
class StopSignal {
  public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal &) = delete;
    StopSignal &operator=(const StopSignal &) = delete;

    // Any thread.
    void set();
    bool isSet() const { return set_.load(); }
    // To poll for reading beside what a wait waits for; -1 when the system
    // gave none, and then a wait looks at the flag now and then.
    int descriptor() const { return fd_; }

  private:
    std::atomic<bool> set_{false};
    int fd_ = -1;
};

} // namespace tarnwick
