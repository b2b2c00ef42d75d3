#pragma once

#include "model/GrowthTables.h"
#include "model/RunParameters.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace tarnwick {

// Listens to a sweep. For one offset the hooks come in this order:
// offsetStarted; per step stepStarted, 180 x directionDone, stepDone;
// offsetDone. A hook runs between two directions of the sweep and must not
// change the run's parameters or tables.
class SweepObserver {
  public:
    virtual ~SweepObserver() = default;

    // After xoffset and the time are set, before the offset's first step.
    virtual void offsetStarted(std::int16_t xoffset) { (void)xoffset; }
    // After the time has advanced for the step, before its first direction.
    virtual void stepStarted(int step, float currentTime) { (void)step, (void)currentTime; }
    // After the direction has grown and its area joined the step's sum,
    // before the sweep yields to the window.
    virtual void directionDone(int step, std::int16_t thetaIndex, float theta,
                               double aggregateRadius) {
        (void)step, (void)thetaIndex, (void)theta, (void)aggregateRadius;
    }
    // After the 180 directions; totalArea is already clamped to the corral area.
    virtual void stepDone(int step, float currentTime, double totalArea) {
        (void)step, (void)currentTime, (void)totalArea;
    }
    // After the offset's last step; xIndex counts offsets from 1.
    virtual void offsetDone(int xIndex, std::int16_t xoffset) { (void)xIndex, (void)xoffset; }
};

enum class SweepOutcome { completed, aborted };

// Grows every direction of every step of every offset. After each direction
// it calls yieldToEvents and then reads abortRequested; a 1 there ends the
// sweep at once, with no further hook.
SweepOutcome runOffsetSweep(const RunParameters &p, GrowthTables &t, SweepObserver &observer,
                            const std::int16_t &abortRequested,
                            const std::function<void()> &yieldToEvents);

// Grows one offset on its own, as the sweep grows it, into tables of its
// own: the hooks from stepStarted to the last stepDone (not offsetStarted or
// offsetDone). Reads stop after every direction and returns false as soon
// as it is set. Workers of a parallel sweep each grow offsets this way.
bool growOffset(const RunParameters &p, std::int16_t xoffset, OffsetGrowthTables &t,
                SweepObserver &observer, const std::atomic<bool> &stop);

} // namespace tarnwick
