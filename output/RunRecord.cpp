/*
 * Builds the RunRecord of a run by two routes: from a sweep just grown, or from its data files
 * read back. Both send times through numberText and toNumber, so they equal what the files print,
 * and both pass final areas to one helper that derives the weighted areas, summary and texts. What
 * cannot be established keeps its default.
 */
#include "output/RunRecord.h"

#include "common/Conversions.h"
#include "model/RunLimits.h"
#include "output/FileFields.h"
#include "output/ProfileSection.h"

namespace tarnwick {
namespace {

void summarise(RunRecord &record) {
    if (record.finalArea.empty())
        return;
    FinalAreaSummary s = summariseFinalAreas(record.finalArea);
    record.weightedArea = std::move(s.weightedArea);
    record.summary = s.summary;
    record.texts = s.texts;
}

} // namespace

// Each sum is made in double and rounded back to float, so the rounding builds up step by step;
// step * tinc could differ in the last digits. Step 3 adds tinc twice to the first value; any step
// below 2 gives tinc itself.
float stepTime(const RunParameters &p, int step) {
    float time = static_cast<float>(p.tinc);
    for (int s = 2; s <= step; ++s)
        time = static_cast<float>(static_cast<double>(time) + p.tinc);
    return time;
}

RunRecord recordOfRun(const RunParameters &p, SweepOutcome outcome, int offsetsDone,
                      std::vector<double> finalArea) {
    RunRecord record;
    record.outcome = outcome;
    record.offsetsDone = offsetsDone;
    record.finalTime = toNumber(numberText(stepTime(p, p.stepCount)));
    record.lastAreaRowIsFinal = isSavedStep(p.stepCount, p.saveTime);
    // Searches back from the last step, so the first hit is the latest saved one; with no saved
    // step lastSaved stays empty.
    for (int step = p.stepCount; step >= 1; --step)
        if (isSavedStep(step, p.saveTime)) {
            record.lastSaved = toNumber(numberText(stepTime(p, step)));
            break;
        }
    record.finalArea = std::move(finalArea);
    // Tests record.finalArea because the parameter has been moved from. An aborted or incomplete
    // sweep keeps its areas but gets no results.
    if (outcome == SweepOutcome::completed &&
        record.finalArea.size() == static_cast<std::size_t>(p.offsetCount))
        summarise(record);
    return record;
}

RunRecord recordOfFiles(const ProfileData *profile, const AreaData *area) {
    RunRecord record;
    // Only a completed sweep writes AreaFile.
    const bool aborted = profile != nullptr && profile->abortedOffset.has_value();
    // An AreaFile settles the outcome as completed, whatever the profile says.
    record.outcome = area != nullptr || (profile != nullptr && !aborted) ? SweepOutcome::completed
                                                                         : SweepOutcome::aborted;
    if (profile != nullptr)
        record.offsetsDone = aborted ? *profile->abortedOffset : profile->header.offsetCount;
    else if (area != nullptr)
        record.offsetsDone = static_cast<int>(area->xoffsets.size());
    const DataFileHeader *header = profile != nullptr ? &profile->header
                                   : area != nullptr  ? &area->header
                                                      : nullptr;
    if (header == nullptr)
        return record;
    FieldTexts probe{header->corralradius,
                     header->diffcoef,
                     header->conc,
                     header->refillflux,
                     header->tinc,
                     header->tmax,
                     header->xtaldensity,
                     "1",
                     "1"};
    // A value from checkRunLimits means the header's texts are refused; they are then not
    // converted, and finalTime stays 0.
    if (!checkRunLimits(probe)) {
        const RunParameters p = readRunParameters(normalisedFields(probe));
        record.finalTime = toNumber(numberText(stepTime(p, p.stepCount)));
    }
    if (area == nullptr || area->times.empty())
        return record;
    record.lastSaved = area->times.back();
    const std::optional<FileFields> fields = fileFields(profile, area);
    record.lastAreaRowIsFinal = fields && fields->lastAreaRowIsFinal;
    if (record.outcome == SweepOutcome::completed && record.lastAreaRowIsFinal) {
        const std::size_t last = area->times.size() - 1;
        for (std::size_t x = 0; x < area->xoffsets.size(); ++x)
            record.finalArea.push_back(area->areaAt(last, x));
        summarise(record);
    }
    return record;
}

} // namespace tarnwick
