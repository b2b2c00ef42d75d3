#pragma once

#include "model/GrowthTables.h"
#include "model/RunParameters.h"

#include "common/Conversions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

// The ProfileFile section of one offset: the column header, then one row
// per written direction holding theta and the radius after step 1 and after
// every later saved step. The radii are kept as numbers, step by step, as
// the offset grows, and turned into the rows' text once it has grown: a
// row's text written step by step touches 180 places in memory at every
// step, too many for the processor to fetch ahead.
//
// The directions come in parts of directionsPerPart, each kept in its own
// memory: the workers of a parallel sweep each grow a part, and each part's
// rows are built by its worker.
class ProfileSection {
  public:
    // Which steps and directions the run saves; the rows start empty.
    explicit ProfileSection(const RunParameters &p, int directionsPerPart = directionCount);

    void stepStarted(int step, float currentTime);
    // Threads may record the directions of different parts at once.
    void directionDone(int step, std::int16_t thetaIndex, float theta, double aggregateRadius) {
        const std::size_t at = slot(step, thetaIndex);
        if (at != noSlot)
            radii_[at] = aggregateRadius;
        if (step == 1)
            theta_[static_cast<std::size_t>(thetaIndex)] = theta;
    }

    // The same for directions first .. last of a step, theta and
    // aggregateRadius holding them from index 0.
    void directionsDone(int step, std::int16_t first, std::int16_t last, const float *theta,
                        const double *aggregateRadius) {
        const std::int32_t column = column_[static_cast<std::size_t>(step)];
        if (step == 1)
            for (int i = first; i <= last; ++i)
                theta_[static_cast<std::size_t>(i)] = theta[i - first];
        if (column < 0)
            return;
        const std::size_t columnStart = static_cast<std::size_t>(column) * perPart_;
        for (int i = first; i <= last; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (column == 0 || savedDirection_[at])
                radii_[slotOfColumn0_[at] + columnStart] = aggregateRadius[i - first];
        }
    }

    // Builds the text of the rows of the part that holds thetaIndex, once
    // all their steps are recorded. Threads may build different parts at once.
    void buildPart(std::int16_t thetaIndex);
    // Every part's rows.
    void buildRows();

    // Appends the section's lines, each ended by CR LF: the column header,
    // the written rows in ascending direction, the closing " ".
    void appendLines(std::string &out) const;
    // The same lines, built at out, which holds size() bytes.
    void buildLines(char *out) const;

    // Whole-section size in bytes, once the rows are built.
    std::size_t size() const;

    // A written direction's radius in a column (0: step 1, then the later
    // saved steps); a column past 0 only for a direction whose row grows.
    double radiusAt(std::size_t column, std::int16_t thetaIndex) const {
        return radii_[slotOfColumn0_[static_cast<std::size_t>(thetaIndex)] + column * perPart_];
    }
    float thetaOf(std::int16_t thetaIndex) const {
        return theta_[static_cast<std::size_t>(thetaIndex)];
    }

    bool isSavedStep(int step) const {
        return step > 0 && static_cast<std::size_t>(step) < savedStep_.size() &&
               savedStep_[static_cast<std::size_t>(step)] != 0;
    }

  private:
    static constexpr std::size_t noSlot = ~std::size_t{0};
    // Where a direction's radius after a step is kept: each part holds its
    // directions side by side, column after column.
    std::size_t slot(int step, std::int16_t thetaIndex) const {
        const auto i = static_cast<std::size_t>(thetaIndex);
        const std::int32_t column = column_[static_cast<std::size_t>(step)];
        if (column < 0 || (column > 0 && !savedDirection_[i]))
            return noSlot;
        return slotOfColumn0_[i] + static_cast<std::size_t>(column) * perPart_;
    }

    // A radius's text in its part's rows.
    struct Number {
        std::size_t start = 0;
        std::size_t length = 0;
    };
    // One part's rows, one after another. A cache line of its own: parts
    // are built side by side.
    struct alignas(64) PartText {
        char *text = nullptr; // in rowText_, or in grown once it outgrew that
        std::unique_ptr<char[]> grown;
        std::size_t size = 0;
        std::size_t capacity = 0;
        std::vector<Number> row, above; // the radii of the row built and the one before
    };

    std::vector<std::uint8_t> savedStep_;        // by step, 0 unused
    std::vector<std::uint8_t> savedDirection_;   // by thetaIndex, 0 unused
    std::vector<std::uint8_t> writtenDirection_; // by thetaIndex, 0 unused
    std::vector<std::int32_t> column_;           // by step: a row's column, or -1
    std::size_t columns_ = 0;                    // step 1 and the later saved steps
    std::size_t perPart_ = directionCount;
    std::vector<std::size_t> slotOfColumn0_; // by thetaIndex, 0 unused

    // Room for a number, a tab and a line end beyond a part's text, and for
    // the 32 bytes a number's copy moves.
    static void makeRoom(PartText &part) {
        if (part.capacity - part.size <= 2 * maxNumberTextSize)
            growText(part);
    }
    static void growText(PartText &part);

    std::string columnHeader_;
    std::unique_ptr<double[]> radii_; // see slot()
    std::vector<float> theta_;        // by thetaIndex, 0 unused
    std::unique_ptr<char[]> rowText_; // the parts' rows, side by side
    std::vector<PartText> parts_;
};

// The three selection tests of the data files. a \ b is the integer quotient
// of two 16-bit integers truncated toward zero; an interval of 0 selects
// nothing rather than divide by it.

// step / saveTime equals step \ saveTime: saveTime divides step.
bool isSavedStep(int step, std::int16_t saveTime);
// thetaIndex / saveTheta in single precision equals thetaIndex \ saveTheta:
// the direction's row grows by a column at a saved step.
bool isSavedDirection(std::int16_t thetaIndex, std::int16_t saveTheta);
// thetaIndex / savethetaValue in double precision equals thetaIndex \ saveTheta:
// the direction's row is written.
bool isWrittenDirection(std::int16_t thetaIndex, std::int16_t saveTheta, double savethetaValue);

} // namespace tarnwick
