/*
 * Works out which input texts would repeat the run behind a profile file, an area file or both.
 * Seven texts are copied from the header; the two thinning intervals are inferred by guessing a
 * candidate from the tables and then replaying the run's steps or directions to see whether that
 * candidate gives exactly the rows and columns found. The comparison is between printed texts, so
 * the replay must round as the run did. An interval that fails its replay is left empty without
 * spoiling the other.
 */
#include "output/FileFields.h"

#include "common/Conversions.h"
#include "model/GrowthTables.h"
#include "model/RunLimits.h"
#include "model/SectorGrowth.h"
#include "output/RunDataFiles.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tarnwick {
namespace {

// The comparison is of texts, not values: 10 and 10.0 count as different runs. The date is left
// out.
bool sameRun(const DataFileHeader &a, const DataFileHeader &b) {
    return a.corralradius == b.corralradius && a.diffcoef == b.diffcoef && a.conc == b.conc &&
           a.refillflux == b.refillflux && a.tmax == b.tmax && a.tinc == b.tinc &&
           a.xtaldensity == b.xtaldensity;
}

// Times and directions are compared as the file writes them, in single
// precision to seven digits.
std::string writtenText(double value) {
    return numberText(static_cast<float>(value));
}

class Layout {
  public:
    // Only the first section is examined for the layout. The object keeps a reference and pointers
    // to its arguments, so they must outlive it.
    Layout(const RunParameters &p, const ProfileData *profile, const AreaData *area)
        : p_(p), area_(area) {
        if (profile != nullptr && !profile->sections.empty())
            section_ = &profile->sections.front();
        // The times of the steps as the sweep makes them: repeated
        // single-precision addition of the time increment.
        stepTexts_.resize(static_cast<std::size_t>(p.stepCount) + 1);
        // Computing step * tinc instead could round differently and print another last digit, and
        // then no column would match.
        float time = static_cast<float>(p.tinc);
        for (int step = 1; step <= p.stepCount; ++step) {
            if (step > 1)
                time = static_cast<float>(static_cast<double>(time) + p.tinc);
            stepTexts_[static_cast<std::size_t>(step)] = numberText(time);
        }
    }

    std::optional<std::int16_t> saveTime() const {
        // Candidates are tried in order and the first that explains every table wins. Columns at
        // steps 1, 5 and 10 suggest 10 - 5 = 5; with only two columns, the second one's step is
        // the guess.
        std::vector<int> candidates;
        if (area_ != nullptr && !area_->times.empty())
            candidates.push_back(stepOf(area_->times[0]));
        if (section_ != nullptr && section_->times.size() >= 3)
            candidates.push_back(stepOf(section_->times[2]) - stepOf(section_->times[1]));
        if (section_ != nullptr && section_->times.size() >= 2)
            candidates.push_back(stepOf(section_->times[1]));
        if (section_ == nullptr && area_ == nullptr)
            return std::nullopt;
        candidates.push_back(1);
        // An interval one longer than the run stands for tables without a saved step: a run of 40
        // steps tries 41. The cap keeps it within 16 bits.
        candidates.push_back(std::min(p_.stepCount + 1, 32767));
        // stepOf gives 0 for an unknown time, and a difference can be negative or too large, so
        // the range is tested before the cast.
        for (const int s : candidates)
            if (s >= 1 && s <= 32767 && stepsMatch(static_cast<std::int16_t>(s)))
                return static_cast<std::int16_t>(s);
        return std::nullopt;
    }

    std::optional<std::int16_t> saveTheta() const {
        if (section_ == nullptr)
            return std::nullopt;
        // This value also remains when the first row's angle matches no direction; the replay
        // below then decides whether it fits.
        int candidate = directionCount + 1; // no row written
        if (section_->rowCount() > 0) {
            const std::string first = writtenText(section_->theta[0]);
            for (std::int16_t i = 1; i <= directionCount; ++i)
                if (numberText(sectorGeometry(p_, 0, i).theta) == first)
                    candidate = i;
        }
        const auto s = static_cast<std::int16_t>(candidate);
        std::size_t row = 0;
        for (std::int16_t i = 1; i <= directionCount; ++i) {
            if (!isWrittenDirection(i, s, s))
                continue;
            // A direction that is written but not saved has a radius for the first time only, so
            // its row length tells the two cases apart.
            const std::size_t radii = isSavedDirection(i, s) ? section_->times.size() : 1;
            if (row >= section_->rowCount() ||
                writtenText(section_->theta[row]) != numberText(sectorGeometry(p_, 0, i).theta) ||
                section_->radiusCount(row) != radii)
                return std::nullopt;
            ++row;
        }
        // Rows left over after the last direction mean that the interval does not explain the
        // table.
        if (row != section_->rowCount())
            return std::nullopt;
        return s;
    }

  private:
    // Finds the step whose printed time equals this one, or 0 if there is none. Should two steps
    // print alike, the lower is returned.
    int stepOf(double time) const {
        const std::string text = writtenText(time);
        for (std::size_t step = 1; step < stepTexts_.size(); ++step)
            if (stepTexts_[step] == text)
                return static_cast<int>(step);
        return 0;
    }

    // The ProfileFile columns are the first step and every later saved one;
    // the AreaFile rows every saved step.
    bool stepsMatch(std::int16_t s) const {
        // A missing table sets no condition. A table that is present must match in both
        // directions: no expected time may be absent, and none may be left over.
        if (section_ != nullptr) {
            std::size_t column = 0;
            for (int step = 1; step <= p_.stepCount; ++step) {
                if (step != 1 && !isSavedStep(step, s))
                    continue;
                if (column >= section_->times.size() ||
                    writtenText(section_->times[column]) !=
                        stepTexts_[static_cast<std::size_t>(step)])
                    return false;
                ++column;
            }
            if (column != section_->times.size())
                return false;
        }
        if (area_ != nullptr) {
            std::size_t row = 0;
            for (int step = 1; step <= p_.stepCount; ++step) {
                if (!isSavedStep(step, s))
                    continue;
                if (row >= area_->times.size() ||
                    writtenText(area_->times[row]) != stepTexts_[static_cast<std::size_t>(step)])
                    return false;
                ++row;
            }
            if (row != area_->times.size())
                return false;
        }
        return true;
    }

    const RunParameters &p_;
    const OffsetProfile *section_ = nullptr;
    const AreaData *area_;
    std::vector<std::string> stepTexts_; // by step, 0 unused
};

} // namespace

std::optional<FileFields> fileFields(const ProfileData *profile, const AreaData *area) {
    if (profile == nullptr && area == nullptr)
        return std::nullopt;
    if (profile != nullptr && area != nullptr && !sameRun(profile->header, area->header))
        return std::nullopt;
    // With both files present their parameters are equal by now, so either header would serve.
    const DataFileHeader &h = profile != nullptr ? profile->header : area->header;
    FileFields fields;
    // The list is positional and puts tinc before tmax, the reverse of DataFileHeader. Both are
    // strings, so a swap would still compile.
    fields.texts = {h.corralradius, h.diffcoef, h.conc, h.refillflux, h.tinc, h.tmax,
                    h.xtaldensity,  "",         ""};

    // Parameters no run could take leave the intervals untold.
    FieldTexts probe = fields.texts;
    // The limits are checked on a copy with both intervals filled in, so the check turns on the
    // header's parameters and the placeholders never reach the result.
    probe.savetheta = "1";
    probe.savetime = "1";
    if (checkRunLimits(probe))
        return fields;
    const RunParameters p = readRunParameters(normalisedFields(probe));
    const Layout layout(p, profile, area);
    if (const std::optional<std::int16_t> s = layout.saveTheta()) {
        fields.texts.savetheta = numberText(*s);
        fields.saveThetaKnown = true;
    }
    if (const std::optional<std::int16_t> s = layout.saveTime()) {
        fields.texts.savetime = numberText(*s);
        fields.saveTimeKnown = true;
        fields.lastAreaRowIsFinal =
            area != nullptr && !area->times.empty() && isSavedStep(p.stepCount, *s);
    }
    return fields;
}

} // namespace tarnwick
