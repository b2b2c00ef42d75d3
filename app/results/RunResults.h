#pragma once

#include "output/DataFileReader.h"
#include "output/ProfileIndex.h"
#include "output/RunRecord.h"

#include <memory>

#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// The tables of one run as the results window shows them: what its data
// files hold, and the final area of every offset.
struct RunResults {
    std::string profileFile;
    std::string areaFile;
    // The ProfileFile's header, its section of xoffset 0 and whether the run
    // was aborted; the other sections stay in the file, read when shown.
    std::optional<ProfileData> profile;
    std::shared_ptr<const ProfileIndex> profileIndex;
    std::optional<AreaData> area;
    // The results as the core reads them from the files.
    RunRecord record;
    // nm^2 by offset; from the calculation itself, or the AreaFile's last row.
    std::vector<double> finalArea;
    double finalTime = 0;         // s, the time finalArea belongs to
    bool finalIsLastStep = false; // the run's last step, as the result fields
    // What the user should know: files that could not be read, an abort.
    std::vector<std::string> notes;
    // Why the chosen files cannot be shown together; then nothing is loaded.
    std::string refusal;

    // The reading was stopped by the user; then nothing is loaded.
    bool cancelled = false;

    bool empty() const { return !profile && !area; }
    // The completed offsets of the ProfileFile.
    std::size_t sectionCount() const;
    // The section of xoffset x, read from the file unless it is the one read
    // last; null when it cannot be read, and sectionFault() says why.
    const OffsetProfile *section(std::size_t x) const;
    const std::string &sectionFault() const { return shownFault_; }

  private:
    mutable std::optional<OffsetProfile> shown_;
    mutable std::string shownFault_;
    mutable std::size_t shownOffset_ = 0;
    mutable bool shownRead_ = false;
};

// Reads the chosen files, each as the file it says it is. Files that cannot
// be read leave a note with the reader's message. Files of two runs, or an
// AreaFile with a negative area, are refused.
// progress gets the bytes of the ProfileFile read so far and its size, and
// stops the reading (cancelled) when it answers false.
RunResults loadRunResults(const std::vector<std::string> &fileNames,
                          const ProfileIndex::Progress &progress = {});

// The files of a run this window completed, with its final areas.
// The header line in which two files' headers differ, as the reason to
// refuse them together; empty when the headers are one run's.
std::string headerDifference(const DataFileHeader &profile, const DataFileHeader &area);

RunResults loadCompletedRun(const std::string &profileFile, const std::string &areaFile,
                            std::vector<double> finalArea);

} // namespace tarnwick
