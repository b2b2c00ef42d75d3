#include "model/GrowthTables.h"

namespace tarnwick {

GrowthTables::GrowthTables(const RunParameters &p)
    : aggregateRadius(1, directionCount), aggregateSectorArea(1, directionCount),
      concentration(p.stepCount), freeArea(p.stepCount), availableMolecules(p.stepCount),
      capturedMolecules(p.stepCount), wallGap(p.stepCount), totalArea(1, p.stepCount),
      finalArea(0, p.offsetCount), weightedArea(0, p.offsetCount) {}

} // namespace tarnwick
