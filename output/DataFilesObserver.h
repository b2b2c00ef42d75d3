#pragma once

#include "model/OffsetSweep.h"
#include "output/RunDataFiles.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace tarnwick {

// A one-thread sweep's listener: every hook reaches the data files first;
// once an offset's section is written, offsetWritten follows (the progress
// display). A file that cannot be written sets the abort flag, so the run
// ends at the sweep's next poll.
class DataFilesObserver : public SweepObserver {
  public:
    DataFilesObserver(RunDataFiles &files, std::int16_t &abortRequested,
                      std::function<void(int xIndex)> offsetWritten)
        : files_(files), abortRequested_(abortRequested), offsetWritten_(std::move(offsetWritten)) {
    }

    void offsetStarted(std::int16_t xoffset) override {
        files_.offsetStarted(xoffset);
        checkWrite();
    }
    void stepStarted(int step, float currentTime) override {
        files_.stepStarted(step, currentTime);
        checkWrite();
    }
    void directionDone(int step, std::int16_t thetaIndex, float theta,
                       double aggregateRadius) override {
        files_.directionDone(step, thetaIndex, theta, aggregateRadius);
        checkWrite();
    }
    void directionsDone(int step, std::int16_t first, std::int16_t last, const float *theta,
                        const double *aggregateRadius) override {
        files_.directionsDone(step, first, last, theta, aggregateRadius);
        checkWrite();
    }
    void stepDone(int step, float currentTime, double totalArea) override {
        files_.stepDone(step, currentTime, totalArea);
        checkWrite();
    }
    void offsetDone(int xIndex, std::int16_t xoffset) override {
        files_.offsetDone(xIndex, xoffset);
        if (!checkWrite() && offsetWritten_)
            offsetWritten_(xIndex);
    }

  private:
    bool checkWrite() {
        if (!files_.failed())
            return false;
        abortRequested_ = 1;
        return true;
    }

    RunDataFiles &files_;
    std::int16_t &abortRequested_;
    std::function<void(int xIndex)> offsetWritten_;
};

} // namespace tarnwick
