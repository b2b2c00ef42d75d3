#pragma once

#include "model/GrowthTables.h"
#include "model/RunParameters.h"

#include <cstdint>

namespace tarnwick {

// Where one sector points and how far its wall lies. Both depend only on
// the offset and the direction, and both are single precision.
struct SectorGeometry {
    float theta;        // direction, rad
    float wallDistance; // nucleation point to corral wall along theta, nm
};

SectorGeometry sectorGeometry(const RunParameters &p, std::int16_t xoffset,
                              std::int16_t thetaIndex);

// One time step of one sector with a geometry computed beforehand; leaves
// the new radius and area in aggregateRadius / aggregateSectorArea.
void growSectorAt(const RunParameters &p, GrowthTables &t, const SectorGeometry &g, int step,
                  std::int16_t thetaIndex);

// The lanes growSectorsAt grows directions in: one at a time (scalar) or
// several at once in the processor's vector registers (wide), chosen when
// the program starts: wide where the processor has AVX2, unless
// TARNWICK_LANES=scalar asks for the scalar lanes. Both give the same bits.
enum class SectorLanes { scalar, wide };
SectorLanes sectorLanes();
// Whether this processor has the wide lanes.
bool wideLanesAvailable();

// One time step of directions first .. last together, each as growSectorAt
// grows it, bit for bit: wallDistance holds each direction's wall distance,
// by thetaIndex. Wide lanes on a processor without them are scalar ones.
// Returns their sector areas summed from 0 in direction order.
double growSectorsAt(const RunParameters &p, OffsetGrowthTables &t, const float *wallDistance,
                     int step, std::int16_t first, std::int16_t last,
                     SectorLanes lanes = sectorLanes());

// One time step of one sector; returns theta. Step 1 of a direction must come
// first, and step s only after step s - 1 of the same direction.
float growSector(const RunParameters &p, GrowthTables &t, std::int16_t xoffset, int step,
                 std::int16_t thetaIndex);

} // namespace tarnwick
