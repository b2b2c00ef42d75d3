#include "cli/NetcdfRun.h"

#include "cli/FieldNames.h"
#include "cli/StopSignals.h"
#include "dataset/NetcdfFile.h"
#include "dataset/RunArrays.h"

#include <optional>

namespace tarnwick::cli {

SingleRunOutcome runToNetcdf(const SingleRunRequest &request, const std::string &netcdfPath,
                             bool writeText, const std::string &history) {
    SingleRunOutcome outcome;
    std::vector<std::string> typed;
    for (const FieldName &f : fieldNames)
        typed.push_back(request.typed.*f.text);
    const JudgedFields judged = judgeFields(typed);
    outcome.normalised = judged.normalised;
    if (judged.refusal) {
        // Named as runSingle names the field.
        const FieldName &f = fieldNames[judged.refusedField];
        outcome.message =
            std::string("--") + f.name + " \"" + request.typed.*f.text + "\": " + *judged.refusal;
        return outcome;
    }
    const RunParameters p = parametersOf(judged.normalised);

    MemoryRunResult result;
    try {
        NetcdfRunFile file(netcdfPath, p, judged.normalised, true, history);
        MemoryRun run;
        run.threads = request.threads > 0 ? request.threads : defaultThreads();
        if (writeText) {
            run.profilePath = request.profilePath;
            run.areaPath = request.areaPath;
        }
        int done = 0;
        run.offsetReady = [&](const OffsetArrays &offset) {
            file.writeOffset(offset);
            if (request.offsetDone)
                request.offsetDone(++done, p.offsetCount);
        };
        run.poll = [] { return stopSignal() != 0; };
        result = runInMemory(p, run);
        awaitDataFiles(); // a stopped run's files are finished before the program ends
        if (result.outcome == SweepOutcome::completed)
            file.finish(result);
        else
            file.finishAborted();
    } catch (const DataFileFault &fault) {
        outcome.status = RunStatus::failed;
        outcome.message = fault.message;
        return outcome;
    } catch (const NetcdfFault &fault) {
        outcome.status = RunStatus::failed;
        outcome.message = fault.what();
        return outcome;
    }
    if (result.outcome != SweepOutcome::completed) {
        outcome.status = RunStatus::aborted;
        outcome.caption = "Calculation Aborted";
        return outcome;
    }
    outcome.status = RunStatus::completed;
    outcome.results = result.texts;
    outcome.caption = "Calculation Complete";
    return outcome;
}

} // namespace tarnwick::cli
