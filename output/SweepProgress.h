#pragma once

#include "output/StopSignal.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace tarnwick {

// What a parallel sweep shares with whoever follows it from another thread.
// The follower sleeps on notification() (an eventfd, readable once anything
// changed since the last drain), so nobody looks at a clock or sleeps in a
// loop; a stop request wakes the sweep's own waits at once.
class SweepProgress {
  public:
    SweepProgress();
    ~SweepProgress();
    SweepProgress(const SweepProgress &) = delete;
    SweepProgress &operator=(const SweepProgress &) = delete;

    // Ends the sweep early (Abort, Quit, a stop signal). Any thread.
    void requestStop();
    bool stopRequested() const { return stop_.isSet(); }
    // The request itself, for a wait of the sweep's on descriptors.
    const StopSignal &stopSignal() const { return stop_; }

    // Sections in the file, in offset order.
    int offsetsWritten() const { return written_.load(); }
    // Whether the sweep has returned.
    bool finished() const { return finished_.load(); }

    // A descriptor to watch for reading (poll, QSocketNotifier); -1 when the
    // system gave none, and then the follower is told of nothing.
    int notification() const { return fd_; }
    // Takes the pending notifications, before the state is looked at.
    void drain();

    // The sweep's side.
    void offsetWritten(int written);
    void finish();
    // Called by requestStop to wake the sweep's waits; set while it runs.
    void onStop(std::function<void()> wake);

  private:
    void notify();

    StopSignal stop_;
    std::atomic<bool> finished_{false};
    std::atomic<int> written_{0};
    int fd_ = -1;
    std::mutex wakeMutex_;
    std::function<void()> wake_;
};

} // namespace tarnwick
