#pragma once

#include "output/ProfileSection.h"

#include <cstdint>
#include <vector>

namespace tarnwick {

// Takes each offset of a run as it is grown, in offset order, beside (or
// instead of) the data files: the arrays of the Python module and the
// NetCDF file. Called on the sweep's own thread; an exception ends the run
// and comes out of carryOut.
class GrownOffsetSink {
  public:
    virtual ~GrownOffsetSink() = default;
    // stepTimes and totalAreas by step from 0; the section holds the radii.
    virtual void offsetGrown(std::int16_t xoffset, const std::vector<float> &stepTimes,
                             const std::vector<double> &totalAreas,
                             const ProfileSection &section) = 0;
};

} // namespace tarnwick
