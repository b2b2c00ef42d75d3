#pragma once

#include "model/RunParameters.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tarnwick {

inline constexpr int directionCount = 180; // one-degree sectors of the half-plane

// A direction x step table, indexed from 1 as the model counts them:
// thetaIndex 1 .. 180, step 1 .. stepCount. The directions of one step lie
// together, in the order the sweep visits them.
//
// Zero-filled as the system hands out fresh memory, page by page as the
// sweep reaches it: a sweep on several threads never touches it, and a
// large table costs nothing until used.
class DirectionStepTable {
  public:
    explicit DirectionStepTable(int stepCount = 0);
    double &operator()(int thetaIndex, int step) { return values_[index(thetaIndex, step)]; }
    double operator()(int thetaIndex, int step) const { return values_[index(thetaIndex, step)]; }

  private:
    std::size_t index(int thetaIndex, int step) const {
        return static_cast<std::size_t>(step - 1) * directionCount +
               static_cast<std::size_t>(thetaIndex - 1);
    }
    struct Free {
        void operator()(double *values) const { std::free(values); }
    };
    std::unique_ptr<double[], Free> values_;
};

// A table indexed from a first index (1 for directions and steps, 0 for offsets).
class IndexedTable {
  public:
    IndexedTable(int first = 0, int count = 0)
        : first_(first), values_(static_cast<std::size_t>(count), 0.0) {}
    double &operator[](int i) { return values_[static_cast<std::size_t>(i - first_)]; }
    double operator[](int i) const { return values_[static_cast<std::size_t>(i - first_)]; }
    int size() const { return static_cast<int>(values_.size()); }

  private:
    int first_;
    std::vector<double> values_;
};

// A direction x step table that keeps two steps only, the current one and
// the one before, which is all a step of the growth reads.
class RollingStepTable {
  public:
    RollingStepTable() : values_(2 * static_cast<std::size_t>(directionCount), 0.0) {}
    double &operator()(int thetaIndex, int step) { return values_[index(thetaIndex, step)]; }
    double operator()(int thetaIndex, int step) const { return values_[index(thetaIndex, step)]; }

  private:
    static std::size_t index(int thetaIndex, int step) {
        return static_cast<std::size_t>(step & 1) * directionCount +
               static_cast<std::size_t>(thetaIndex - 1);
    }
    std::vector<double> values_;
};

// Each sector's area of one offset by direction and step, one direction's
// steps together: threads growing different directions write apart.
class SectorAreaTable {
  public:
    // Not filled: every direction's area is set at every step before the
    // steps are summed, and the workers that set them meet the fresh memory
    // side by side, not the one thread that makes the table.
    explicit SectorAreaTable(int stepCount)
        : stepCount_(static_cast<std::size_t>(std::max(stepCount, 0))),
          values_(std::make_unique_for_overwrite<double[]>(directionCount * stepCount_)) {}
    double &operator()(int thetaIndex, int step) { return values_[index(thetaIndex, step)]; }
    double operator()(int thetaIndex, int step) const { return values_[index(thetaIndex, step)]; }

  private:
    std::size_t index(int thetaIndex, int step) const {
        return static_cast<std::size_t>(thetaIndex - 1) * stepCount_ +
               static_cast<std::size_t>(step - 1);
    }
    std::size_t stepCount_;
    std::unique_ptr<double[]> values_;
};

// The growth state of one offset grown apart from the others, as a worker
// of a parallel sweep holds it: the same values, the two latest steps only.
struct OffsetGrowthTables {
    explicit OffsetGrowthTables(const RunParameters &p) : totalArea(1, p.stepCount) {}

    IndexedTable aggregateRadius{1, directionCount};
    IndexedTable aggregateSectorArea{1, directionCount};
    RollingStepTable concentration;
    RollingStepTable freeArea;
    RollingStepTable availableMolecules;
    RollingStepTable capturedMolecules;
    RollingStepTable wallGap;
    IndexedTable totalArea; // per step, nm^2
};

// Every numeric table of one run, zero-filled when made.
struct GrowthTables {
    explicit GrowthTables(const RunParameters &p);

    IndexedTable aggregateRadius;     // per direction, nm
    IndexedTable aggregateSectorArea; // per direction, nm^2
    DirectionStepTable concentration; // molecules/nm^2 on the free area
    DirectionStepTable freeArea;      // nm^2 between aggregate edge and wall
    DirectionStepTable availableMolecules;
    DirectionStepTable capturedMolecules; // molecules joining the aggregate
    DirectionStepTable wallGap;           // wall distance minus radius before the step, nm
    IndexedTable totalArea;               // per step of the current offset, nm^2
    IndexedTable finalArea;               // per offset, nm^2
    IndexedTable weightedArea;            // per offset, nm^3
};

} // namespace tarnwick
