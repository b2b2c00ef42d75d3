#include "model/OffsetSweep.h"

#include "model/SectorGrowth.h"

#include <array>

namespace tarnwick {
namespace {

// Accumulated, not step * tinc: the times carry the rounding of repeated
// single-precision addition.
float nextTime(const RunParameters &p, int step, float currentTime) {
    return step > 1 ? static_cast<float>(static_cast<double>(currentTime) + p.tinc)
                    : static_cast<float>(p.tinc);
}

// The mirror half-plane doubles the sum.
double totalAreaOf(const RunParameters &p, double sum) {
    const double total = 2 * sum;
    return total > p.corralArea ? p.corralArea : total;
}

// The steps of one offset. afterDirection runs after every direction's
// hook; when it returns true the offset stops there, with no further hook.
template <class Tables, class AfterDirection>
bool growSteps(const RunParameters &p, Tables &t, std::int16_t xoffset, SweepObserver &observer,
               AfterDirection afterDirection) {
    // The wall distance and direction of a sector do not change with the step.
    std::array<SectorGeometry, directionCount + 1> geometry{};
    for (std::int16_t i = 1; i <= directionCount; ++i)
        geometry[static_cast<std::size_t>(i)] = sectorGeometry(p, xoffset, i);

    float currentTime = 0;
    for (int step = 1; step <= p.stepCount; ++step) {
        currentTime = nextTime(p, step, currentTime);
        double sum = 0;
        observer.stepStarted(step, currentTime);

        for (std::int16_t i = 1; i <= directionCount; ++i) {
            const SectorGeometry &g = geometry[static_cast<std::size_t>(i)];
            growSectorAt(p, t, g, step, i);
            sum = sum + t.aggregateSectorArea[i];
            observer.directionDone(step, i, g.theta, t.aggregateRadius[i]);
            if (afterDirection())
                return false;
        }

        t.totalArea[step] = totalAreaOf(p, sum);
        observer.stepDone(step, currentTime, t.totalArea[step]);
    }
    return true;
}

// The steps of one offset a whole step at a time: the step's directions
// grown together, several at once, then the hooks in the order growSteps
// gives them. stop is read after each step's directions; when it returns
// true the offset stops there, with no further hook.
template <class Stop>
bool growStepsTogether(const RunParameters &p, OffsetGrowthTables &t, std::int16_t xoffset,
                       SweepObserver &observer, Stop stop) {
    std::array<float, directionCount + 1> theta{};
    std::array<float, directionCount + 1> wallDistance{};
    for (std::int16_t i = 1; i <= directionCount; ++i) {
        const SectorGeometry g = sectorGeometry(p, xoffset, i);
        theta[static_cast<std::size_t>(i)] = g.theta;
        wallDistance[static_cast<std::size_t>(i)] = g.wallDistance;
    }
    float currentTime = 0;
    for (int step = 1; step <= p.stepCount; ++step) {
        currentTime = nextTime(p, step, currentTime);
        observer.stepStarted(step, currentTime);
        const double sum = growSectorsAt(p, t, wallDistance.data(), step, 1, directionCount);
        observer.directionsDone(step, 1, directionCount, &theta[1], &t.aggregateRadius[1]);
        if (stop())
            return false;
        t.totalArea[step] = totalAreaOf(p, sum);
        observer.stepDone(step, currentTime, t.totalArea[step]);
    }
    return true;
}

} // namespace

SweepOutcome runOffsetSweep(const RunParameters &p, GrowthTables &t, SweepObserver &observer,
                            const std::int16_t &abortRequested,
                            const std::function<void()> &yieldToEvents) {
    std::int16_t xoffset = 0;
    for (int xIndex = 1; xIndex <= p.corralradius; ++xIndex) {
        xoffset = xIndex == 1 ? std::int16_t{0} : static_cast<std::int16_t>(xoffset + 1);
        observer.offsetStarted(xoffset);
        const bool grown = growSteps(p, t, xoffset, observer, [&] {
            yieldToEvents();
            return abortRequested == 1;
        });
        if (!grown)
            return SweepOutcome::aborted;
        t.finalArea[xoffset] = t.totalArea[p.stepCount];
        observer.offsetDone(xIndex, xoffset);
    }
    return SweepOutcome::completed;
}

SweepOutcome runOffsetSweepByStep(const RunParameters &p, GrowthTables &t, SweepObserver &observer,
                                  const std::function<bool()> &stopRequested) {
    // Each offset starts from the nucleus, whatever the tables held before.
    OffsetGrowthTables grown(p);
    std::int16_t xoffset = 0;
    for (int xIndex = 1; xIndex <= p.corralradius; ++xIndex) {
        xoffset = xIndex == 1 ? std::int16_t{0} : static_cast<std::int16_t>(xoffset + 1);
        observer.offsetStarted(xoffset);
        if (!growStepsTogether(p, grown, xoffset, observer, stopRequested))
            return SweepOutcome::aborted;
        t.finalArea[xoffset] = grown.totalArea[p.stepCount];
        observer.offsetDone(xIndex, xoffset);
    }
    return SweepOutcome::completed;
}

bool growOffset(const RunParameters &p, std::int16_t xoffset, OffsetGrowthTables &t,
                SweepObserver &observer, const std::atomic<bool> &stop) {
    return growStepsTogether(p, t, xoffset, observer,
                             [&] { return stop.load(std::memory_order_relaxed); });
}

bool growDirections(const RunParameters &p, std::int16_t xoffset, std::int16_t first,
                    std::int16_t last, OffsetGrowthTables &t, SectorAreaTable &sectorAreas,
                    SweepObserver &observer, const std::atomic<bool> &stop) {
    std::array<float, directionCount + 1> theta{};
    std::array<float, directionCount + 1> wallDistance{};
    for (std::int16_t i = first; i <= last; ++i) {
        const SectorGeometry g = sectorGeometry(p, xoffset, i);
        theta[static_cast<std::size_t>(i)] = g.theta;
        wallDistance[static_cast<std::size_t>(i)] = g.wallDistance;
    }
    // Step by step across the part's directions, as the sweep goes: one
    // direction's steps form a chain of divisions and roots, and several
    // directions side by side keep the processor busy while each waits.
    for (int step = 1; step <= p.stepCount; ++step) {
        growSectorsAt(p, t, wallDistance.data(), step, first, last);
        for (std::int16_t i = first; i <= last; ++i)
            sectorAreas(i, step) = t.aggregateSectorArea[i];
        observer.directionsDone(step, first, last, &theta[static_cast<std::size_t>(first)],
                                &t.aggregateRadius[first]);
        if (stop.load(std::memory_order_relaxed))
            return false;
    }
    return true;
}

void sumSectorAreas(const RunParameters &p, const SectorAreaTable &sectorAreas,
                    SweepObserver &observer) {
    float currentTime = 0;
    for (int step = 1; step <= p.stepCount; ++step) {
        currentTime = nextTime(p, step, currentTime);
        observer.stepStarted(step, currentTime);
        double sum = 0;
        for (std::int16_t i = 1; i <= directionCount; ++i)
            sum = sum + sectorAreas(i, step);
        observer.stepDone(step, currentTime, totalAreaOf(p, sum));
    }
}

} // namespace tarnwick
