#pragma once

#include "cli/ParamsFile.h"
#include "model/RunParameters.h"
#include "output/Calculation.h"
#include "output/ResultSummary.h"

#include <functional>
#include <memory>
#include <string>

namespace tarnwick::cli {

struct SingleRunRequest {
    FieldTexts typed;        // the nine texts as the user gave them
    std::string profilePath; // ProfileFile
    std::string areaPath;    // AreaFile
    int threads = 0;         // threads of the sweep; 0: chosen as for the window
    bool assumeFits = false; // --yes: files that may not fit the disk are written anyway
    std::string netcdfPath;  // a NetCDF-4 file of the run besides, when not empty
    // After every offset's section is written: offsets done, offsets in all;
    // on the calling thread, however many the sweep runs on.
    std::function<void(int, int)> offsetDone;
};

enum class RunStatus { completed, aborted, refused, failed };

struct SingleRunOutcome {
    RunStatus status = RunStatus::refused;
    FieldTexts normalised; // the texts the run took, as the window shows them after Calculate
    RunRecord record;      // the results, when completed
    std::string caption;   // "Calculation Complete" or "Calculation Aborted"
    // Why the run was refused or failed: the limits' text, or "FILE: reason".
    std::string message;
};

// One calculation from nine texts to its two files and four result texts,
// on the window's run path (see output/Calculation.h). SIGINT and SIGTERM
// abort it.
SingleRunOutcome runSingle(const SingleRunRequest &request);

// The command line's side of a run: offsetDone after every offset written,
// SIGINT and SIGTERM as Abort.
std::unique_ptr<CalculationHooks> commandLineHooks(const std::function<void(int, int)> &offsetDone,
                                                   int offsetCount);

// A refusal as the command line words it: the option and its text first
// when the limits refuse a field.
std::string refusalText(const RunRefusal &refusal, const FieldTexts &typed);

// A field the limits refuse, named by its line in the --params file that
// gave it ("p.txt:2: tinc \"0\": ..."); nothing when the limits take the
// texts or the refused field came from elsewhere.
std::optional<std::string> paramsLineRefusal(const FieldTexts &typed, const ParamsOrigins &origins);

} // namespace tarnwick::cli
