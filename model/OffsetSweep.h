#pragma once

#include "model/GrowthTables.h"
#include "model/RunParameters.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace tarnwick {

// Listens to a sweep. For one offset the hooks come in this order:
// offsetStarted; per step stepStarted, 180 x directionDone (or, where the
// directions grow together, directionsDone for them), stepDone; offsetDone. A hook runs between two
// directions of the sweep and must not change the run's parameters or tables.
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
    // After directions first .. last of a step have grown together (no yield
    // between them): theta and aggregateRadius hold them from index 0. By
    // default directionDone for each, in order.
    virtual void directionsDone(int step, std::int16_t first, std::int16_t last, const float *theta,
                                const double *aggregateRadius) {
        for (int i = first; i <= last; ++i)
            directionDone(step, static_cast<std::int16_t>(i), theta[i - first],
                          aggregateRadius[i - first]);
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

// The same sweep, the same hooks in the same order and the same finalArea, for a caller that needs
// no yield between directions: each step's directions grow together, several at once
// (growSectorsAt), before their directionDone hooks. stopRequested is read after each step's
// directions; true ends the sweep there, with no further hook.
SweepOutcome runOffsetSweepByStep(const RunParameters &p, GrowthTables &t, SweepObserver &observer,
                                  const std::function<bool()> &stopRequested);

// Grows one offset on its own, as runOffsetSweepByStep grows it, into
// tables of its own: the hooks from stepStarted to the last stepDone (not
// offsetStarted or offsetDone). Reads stop after each step's directions and
// returns false as soon as it is set, for workers that grow whole offsets.
bool growOffset(const RunParameters &p, std::int16_t xoffset, OffsetGrowthTables &t,
                SweepObserver &observer, const std::atomic<bool> &stop);

// A sector's growth reads its own direction only, so the directions of one
// offset may also grow apart, on several threads, each part through every
// step. growDirections grows directions first .. last so, into tables that
// need hold only those directions' state, calling directionDone
// for each step and direction, and keeps each sector's area by direction
// and step in sectorAreas. Reads stop after each step of the part and
// returns false as soon as it is set.
bool growDirections(const RunParameters &p, std::int16_t xoffset, std::int16_t first,
                    std::int16_t last, OffsetGrowthTables &t, SectorAreaTable &sectorAreas,
                    SweepObserver &observer, const std::atomic<bool> &stop);

// Once every direction has grown: per step stepStarted, and stepDone with the
// step's total area summed over the directions in the sweep's order, as
// growOffset gives them.
void sumSectorAreas(const RunParameters &p, const SectorAreaTable &sectorAreas,
                    SweepObserver &observer);

} // namespace tarnwick
