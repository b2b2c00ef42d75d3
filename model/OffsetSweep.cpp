#include "model/OffsetSweep.h"

#include "model/SectorGrowth.h"

#include <array>

namespace tarnwick {
namespace {

// The steps of one offset. afterDirection runs after every direction's
// hook; when it returns true the offset stops there, with no further hook.
template <class Tables, class AfterDirection>
bool growSteps(const RunParameters &p, Tables &t, std::int16_t xoffset, SweepObserver &observer,
               AfterDirection afterDirection) {
    // The wall distance and direction of a sector do not change with the step.
    std::array<SectorGeometry, directionCount + 1> geometry{};
    for (std::int16_t i = 1; i <= directionCount; ++i)
        geometry[static_cast<std::size_t>(i)] = sectorGeometry(p, xoffset, i);

    float currentTime = static_cast<float>(p.tinc);
    for (int step = 1; step <= p.stepCount; ++step) {
        // Accumulated, not step * tinc: the times carry the rounding of
        // repeated single-precision addition.
        if (step > 1)
            currentTime = static_cast<float>(static_cast<double>(currentTime) + p.tinc);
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

        // The mirror half-plane doubles the sum.
        t.totalArea[step] = 2 * sum;
        if (t.totalArea[step] > p.corralArea)
            t.totalArea[step] = p.corralArea;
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

bool growOffset(const RunParameters &p, std::int16_t xoffset, OffsetGrowthTables &t,
                SweepObserver &observer, const std::atomic<bool> &stop) {
    return growSteps(p, t, xoffset, observer, [&] { return stop.load(std::memory_order_relaxed); });
}

} // namespace tarnwick
