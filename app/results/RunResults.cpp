/*
 * Turns the data files of a run into one RunResults. Each file goes through readInto, which sorts
 * it by kind and leaves its tables, a note or a refusal in the shared result. The loaders then add
 * notes on aborted or cut files, build the run's record and settle the final areas and the time
 * they belong to. In loadRunResults a refusal or a cancelled reading discards whatever was read
 * before it. Sections of the ProfileFile after the first are read later, one at a time, through
 * the index kept here.
 */
#include "app/results/RunResults.h"

#include "common/Conversions.h"
#include "output/FileFields.h"
#include "output/ParallelSweep.h"
#include "output/RunRecord.h"

#include <tuple>

namespace tarnwick {
namespace {

// A file that cannot be read leaves a note and whatever results held before, so the caller can go
// on to the next one. A refusal or a cancelled reading is only recorded here; stopping for it is
// up to the caller.
void readInto(RunResults &results, const std::string &fileName,
              const ProfileIndex::Progress &progress = {}) {
    const std::optional<DataFileKind> kind = dataFileKind(fileName);
    if (kind == DataFileKind::area) {
        DataFileRead<AreaData> read = readAreaFile(fileName, CutFiles::accept);
        if (!read.data) {
            results.notes.push_back(read.error.message());
            return;
        }
        if (read.data->cutBytes)
            results.notes.push_back(cutNote(*read.data));
        // An area below zero is no area a run can write.
        const AreaData &a = *read.data;
        for (std::size_t i = 0; i < a.area.size(); ++i)
            if (a.area[i] < 0) {
                const std::size_t row = i / a.xoffsets.size();
                results.refusal =
                    "\"" + fileName + "\", line " + std::to_string(13 + row) +
                    ": the area of xoffset = " + std::to_string(a.xoffsets[i % a.xoffsets.size()]) +
                    " is negative (" + numberText(a.area[i]) + "); an area cannot be below 0.";
                return;
            }
        // A second file of the same kind replaces the first, so the last one in the list is shown.
        if (results.area)
            results.notes.push_back("Two AreaFiles were chosen; \"" + fileName + "\" is shown.");
        results.area = std::move(read.data);
        results.areaFile = fileName;
        return;
    }
    // A file that is neither is read as a ProfileFile, whose reader says why not.
    ProfileIndex::Opened read = ProfileIndex::open(fileName, progress, CutFiles::accept);
    if (read.cancelled) {
        results.cancelled = true;
        return;
    }
    if (!read.index) {
        results.notes.push_back(read.error.message());
        return;
    }
    if (results.profile)
        results.notes.push_back("Two ProfileFiles were chosen; \"" + fileName + "\" is shown.");
    // The summary has to be taken before the index is moved out of read. The index is held by a
    // shared pointer, so copies of the results use the same one.
    results.profile = read.index->summary();
    results.profileIndex = std::make_shared<const ProfileIndex>(std::move(*read.index));
    results.profileFile = fileName;
}

// Runs after all files are read, so that a ProfileFile replaced by a second one leaves no notes of
// its own.
void noteAbort(RunResults &results) {
    if (results.profile && results.profile->abortedOffset)
        results.notes.push_back(abortNote(*results.profile));
    // The offsets offered are the complete ones only.
    if (results.profile && results.profile->cut)
        results.notes.push_back(cutNote(*results.profile));
}

} // namespace

std::string headerDifference(const DataFileHeader &profile, const DataFileHeader &area) {
    const std::tuple<int, const char *, const std::string DataFileHeader::*> lines[] = {
        {3, "the date", &DataFileHeader::date},
        {4, "Corral Radius", &DataFileHeader::corralradius},
        {5, "Diffusion Coefficient", &DataFileHeader::diffcoef},
        {6, "Initial Concentration", &DataFileHeader::conc},
        {7, "Refill Flux", &DataFileHeader::refillflux},
        {8, "Time Allowed", &DataFileHeader::tmax},
        {9, "Time Increment", &DataFileHeader::tinc},
        {10, "Crystal Density", &DataFileHeader::xtaldensity},
    };
    for (const auto &[line, name, field] : lines)
        if (profile.*field != area.*field)
            return "The two files are of different runs: their header line " +
                   std::to_string(line) + ", " + name + ", reads \"" + profile.*field +
                   "\" in the ProfileFile and \"" + area.*field +
                   "\" in the AreaFile. Open the files of one run.";
    return {};
}

std::size_t RunResults::sectionCount() const {
    if (profileIndex)
        return profileIndex->sectionCount();
    return profile ? profile->sections.size() : 0;
}

const OffsetProfile *RunResults::section(std::size_t x) const {
    if (x >= sectionCount())
        return nullptr;
    // Section 0 comes with the summary, and without an index the sections are all in memory, so
    // neither case reads the file or disturbs the section kept below.
    if (!profileIndex || x == 0)
        return &profile->sections[x];
    // One section is kept at a time. A failed read is kept as well, so asking for the same x again
    // gives null without another try. Reading a different x overwrites shown_, and a pointer
    // returned for the earlier one must not be used after that.
    if (!shownRead_ || shownOffset_ != x) {
        DataFileRead<OffsetProfile> read = profileIndex->readSection(x);
        shown_ = std::move(read.data);
        shownFault_ = shown_ ? std::string() : read.error.message();
        shownOffset_ = x;
        shownRead_ = true;
    }
    return shown_ ? &*shown_ : nullptr;
}

RunResults loadRunResults(const std::vector<std::string> &fileNames,
                          const ProfileIndex::Progress &progress) {
    RunResults results;
    for (const std::string &fileName : fileNames) {
        readInto(results, fileName, progress);
        if (results.cancelled) {
            // A new object, so that tables of files read before the stop do not reach the caller.
            RunResults stopped;
            stopped.cancelled = true;
            return stopped;
        }
        if (!results.refusal.empty())
            break;
    }
    if (results.refusal.empty() && results.profile && results.area)
        results.refusal = headerDifference(results.profile->header, results.area->header);
    if (!results.refusal.empty()) {
        RunResults refused;
        refused.refusal = std::move(results.refusal);
        return refused;
    }
    noteAbort(results);
    results.record = recordOfFiles(results.profile ? &*results.profile : nullptr,
                                   results.area ? &*results.area : nullptr);
    if (results.area) {
        const AreaData &area = *results.area;
        // A saved time means at least one row; with no times, size() - 1 would wrap round to a
        // huge index.
        if (results.record.lastSaved) {
            const std::size_t last = area.times.size() - 1;
            for (std::size_t x = 0; x < area.xoffsets.size(); ++x)
                results.finalArea.push_back(area.areaAt(last, x));
            results.finalTime = *results.record.lastSaved;
            results.finalIsLastStep = results.record.lastAreaRowIsFinal;
            if (!results.finalIsLastStep)
                results.notes.push_back("The AreaFile's last row, t = " +
                                        numberText(static_cast<float>(results.finalTime)) +
                                        " s, is not the run's last step: the final areas shown are "
                                        "those of that time.");
        } else {
            results.notes.push_back("The AreaFile holds no time: its time interval saved none.");
        }
    }
    // A disagreement that the comparison of header lines let through is only noted, and both files
    // stay shown.
    if (results.profile && results.area &&
        !fileFields(&*results.profile, &*results.area).has_value())
        results.notes.push_back("The two files are of different runs: their headers differ.");
    return results;
}

RunResults loadCompletedRun(const std::string &profileFile, const std::string &areaFile,
                            std::vector<double> finalArea) {
    RunResults results;
    readInto(results, profileFile);
    // When both names are the same the file is read once; a second read would note two files of
    // one kind.
    if (areaFile != profileFile)
        readInto(results, areaFile);
    noteAbort(results);
    // These areas come from the calculation itself, so they belong to the last step even when the
    // AreaFile's last row is of an earlier time.
    results.finalArea = std::move(finalArea);
    results.finalIsLastStep = true;
    results.record = recordOfFiles(results.profile ? &*results.profile : nullptr,
                                   results.area ? &*results.area : nullptr);
    // The time of the run's last step, not the time allowed it is rounded from.
    results.finalTime = results.record.finalTime;
    return results;
}

} // namespace tarnwick
