/*
 * Sizes a run's tables and allocates the direction-by-step ones zero-filled.
 */
#include "model/GrowthTables.h"

#include <algorithm>
#include <new>

namespace tarnwick {

DirectionStepTable::DirectionStepTable(int stepCount) {
    // Widened before multiplying, so the product cannot overflow int; a negative stepCount counts
    // as 0.
    const std::size_t count =
        static_cast<std::size_t>(directionCount) * static_cast<std::size_t>(std::max(stepCount, 0));
    // At least one element, since calloc may return null for zero, which would read as failure.
    values_.reset(
        static_cast<double *>(std::calloc(std::max<std::size_t>(count, 1), sizeof(double))));
    if (!values_)
        throw std::bad_alloc();
}

GrowthTables::GrowthTables(const RunParameters &p)
    : aggregateRadius(1, directionCount), aggregateSectorArea(1, directionCount),
      concentration(p.stepCount), freeArea(p.stepCount), availableMolecules(p.stepCount),
      capturedMolecules(p.stepCount), wallGap(p.stepCount), totalArea(1, p.stepCount),
      finalArea(0, p.offsetCount), weightedArea(0, p.offsetCount) {}

} // namespace tarnwick
