#pragma once

#include "model/OffsetSweep.h"
#include "model/RunParameters.h"
#include "output/DataFileReader.h"
#include "output/ResultSummary.h"

#include <optional>
#include <vector>

namespace tarnwick {

// The results of one run, completed or aborted, made once by the core and
// read by every route: the window, the results window, tarnwick-run's JSON
// and study summaries, the NetCDF files and the Python module.
struct RunRecord {
    SweepOutcome outcome = SweepOutcome::aborted;
    int offsetsDone = 0;              // offsets whose sections were written
    std::vector<double> finalArea;    // nm^2 by offset at finalTime, the offsets known
    std::vector<double> weightedArea; // nm^3 by offset, final area x 2 pi x
    // The four results in full precision and as the result fields show them;
    // set when the final areas of every offset are known.
    std::optional<ResultSummary> summary;
    std::optional<ResultTexts> texts;
    double finalTime = 0;            // s, the run's last step, as the files print it
    std::optional<double> lastSaved; // s, AreaFile's last row; none when it has none
    bool lastAreaRowIsFinal = false; // AreaFile's last row is the run's last step

    bool hasResults() const { return summary.has_value(); }
};

// The time of a step as the sweep reaches it: repeated single-precision
// addition of the time increment.
float stepTime(const RunParameters &p, int step);

// A run grown here: finalArea holds the last step's area of the offsets
// grown, in order; a completed sweep's record carries the results too.
RunRecord recordOfRun(const RunParameters &p, SweepOutcome outcome, int offsetsDone,
                      std::vector<double> finalArea);

// A run read back from its data files (either may be missing): the results
// when AreaFile's last row is the run's last step, whatever the sign of the
// times or the ratio of the time allowed to the increment.
RunRecord recordOfFiles(const ProfileData *profile, const AreaData *area);

} // namespace tarnwick
