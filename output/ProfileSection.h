#pragma once

#include "model/RunParameters.h"

#include "common/Conversions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

// The ProfileFile section of one offset, built in memory as the offset
// grows: the column header, then one row per written direction holding
// theta and the radius after step 1 and after every later saved step.
// Each worker of a parallel sweep builds its offsets' sections in one.
class ProfileSection {
  public:
    // Which steps and directions the run saves; the rows start empty.
    explicit ProfileSection(const RunParameters &p);

    // The radius converted last, and its text.
    struct RecentRadius {
        std::uint64_t bits = 0;
        std::size_t length = 0; // 0 for none yet
        char text[maxNumberTextSize] = {};
    };

    void stepStarted(int step, float currentTime);
    void directionDone(int step, std::int16_t thetaIndex, float theta, double aggregateRadius) {
        directionDone(step, thetaIndex, theta, aggregateRadius, recent_);
    }
    // The same, for threads that each build rows of their own directions at
    // once: each holds its own recent radius. The rows' other state is
    // kept by direction.
    void directionDone(int step, std::int16_t thetaIndex, float theta, double aggregateRadius,
                       RecentRadius &recent);

    // Appends the section's lines, each ended by CR LF: the column header,
    // the written rows in ascending direction, the closing " ".
    void appendLines(std::string &out) const;
    // The same lines, built at out, which holds size() bytes.
    void buildLines(char *out) const;

    // Whole-section size in bytes, once built.
    std::size_t size() const;

    bool isSavedStep(int step) const {
        return step > 0 && static_cast<std::size_t>(step) < savedStep_.size() &&
               savedStep_[static_cast<std::size_t>(step)] != 0;
    }

  private:
    // A row's text, written in place: a radius is a few bytes, and the
    // millions of them in a large section each cost what their copy costs.
    // A cache line each: threads building rows side by side do not share one.
    struct alignas(64) Row {
        std::unique_ptr<char[]> text;
        std::size_t size = 0;
        std::size_t capacity = 0;
        std::uint64_t lastBits = 0; // the last radius in the row
        std::size_t lastStart = 0;  // where its text starts
        std::size_t lastLength = 0; // and its length, 0 for none
        // Room for a tab and a number beyond the text, and for the 32 bytes
        // a number's copy moves. Zero-filled where not written.
        void makeRoom();
    };

    // Radii repeat a great deal: a direction stops growing at half its wall
    // distance, and at xoffset 0 every direction grows alike. A repeated
    // value copies its text instead of converting it again.
    static void appendRadius(Row &row, double radius, RecentRadius &recent);

    std::vector<std::uint8_t> savedStep_;        // by step, 0 unused
    std::vector<std::uint8_t> savedDirection_;   // by thetaIndex, 0 unused
    std::vector<std::uint8_t> writtenDirection_; // by thetaIndex, 0 unused

    std::string columnHeader_;
    std::vector<Row> rows_; // by thetaIndex, 0 unused
    RecentRadius recent_;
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
