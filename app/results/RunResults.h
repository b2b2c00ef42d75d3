#pragma once

#include "output/DataFileReader.h"

#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// The tables of one run as the results window shows them: what its data
// files hold, and the final area of every offset.
struct RunResults {
    std::string profileFile;
    std::string areaFile;
    std::optional<ProfileData> profile;
    std::optional<AreaData> area;
    // nm^2 by offset; from the calculation itself, or the AreaFile's last row.
    std::vector<double> finalArea;
    double finalTime = 0;         // s, the time finalArea belongs to
    bool finalIsLastStep = false; // the run's last step, as the result fields
    // What the user should know: files that could not be read, an abort.
    std::vector<std::string> notes;
    // Why the chosen files cannot be shown together; then nothing is loaded.
    std::string refusal;

    bool empty() const { return !profile && !area; }
};

// Reads the chosen files, each as the file it says it is. Files that cannot
// be read leave a note with the reader's message. Files of two runs, or an
// AreaFile with a negative area, are refused.
RunResults loadRunResults(const std::vector<std::string> &fileNames);

// The files of a run this window completed, with its final areas.
// The header line in which two files' headers differ, as the reason to
// refuse them together; empty when the headers are one run's.
std::string headerDifference(const DataFileHeader &profile, const DataFileHeader &area);

RunResults loadCompletedRun(const std::string &profileFile, const std::string &areaFile,
                            std::vector<double> finalArea);

} // namespace tarnwick
