#include "cli/NetcdfRun.h"

#include "cli/CommandLineServices.h"
#include "cli/FieldNames.h"
#include "cli/StopSignals.h"
#include "dataset/NetcdfFile.h"
#include "dataset/NetcdfLibrary.h"
#include "dataset/RunArrays.h"

#include <mutex>
#include <optional>
#include <variant>

namespace tarnwick::cli {
namespace {

// The NetCDF and HDF5 libraries keep state of their own for all open files
// and are not safe from several threads at once; a study's runs side by side
// each write a file, so every call into them takes turns.
std::mutex netcdfLibrary;

// A run's NetCDF file, made, written and closed in turn with the others.
class TakingTurns {
  public:
    TakingTurns(const std::string &path, const RunParameters &p, const FieldTexts &normalised,
                const std::string &history) {
        const std::lock_guard turn(netcdfLibrary);
        file_.emplace(path, p, normalised, true, history);
    }
    ~TakingTurns() {
        const std::lock_guard turn(netcdfLibrary);
        file_.reset();
    }
    TakingTurns(const TakingTurns &) = delete;
    TakingTurns &operator=(const TakingTurns &) = delete;

    void writeOffset(const OffsetArrays &offset) {
        const std::lock_guard turn(netcdfLibrary);
        file_->writeOffset(offset);
    }
    void finish(const RunRecord &record) {
        const std::lock_guard turn(netcdfLibrary);
        file_->finish(record);
    }
    void finishAborted() {
        const std::lock_guard turn(netcdfLibrary);
        file_->finishAborted();
    }

  private:
    std::optional<NetcdfRunFile> file_;
};

} // namespace

std::optional<std::string> startNetcdfLibrary() {
    const std::lock_guard turn(netcdfLibrary);
    try {
        netcdf().initialize();
    } catch (const NetcdfFault &fault) {
        return fault.what();
    }
    return std::nullopt;
}

SingleRunOutcome runToNetcdf(const SingleRunRequest &request, const std::string &netcdfPath,
                             bool writeText, const std::string &history) {
    SingleRunOutcome outcome;
    // Admitted as runSingle admits a run: the limits, the memory, the threads.
    const std::variant<RunPlan, RunRefusal> admission =
        planRun(request.typed, thisMachine(request.threads));
    if (const RunRefusal *refusal = std::get_if<RunRefusal>(&admission)) {
        outcome.normalised = normalisedFields(request.typed);
        outcome.message = refusalText(*refusal, request.typed);
        return outcome;
    }
    const RunPlan &plan = std::get<RunPlan>(admission);
    outcome.normalised = plan.normalised;
    const RunParameters &p = plan.parameters;
    if (writeText)
        if (std::optional<std::string> shortage =
                diskShortageText(request.profilePath, plan.size, request.assumeFits)) {
            outcome.message = std::move(*shortage);
            return outcome;
        }

    CalculationResult result;
    try {
        TakingTurns file(netcdfPath, p, plan.normalised, history);
        MemoryRun run;
        run.assumeFits = request.assumeFits;
        if (writeText) {
            run.profilePath = request.profilePath;
            run.areaPath = request.areaPath;
        }
        // On the sweep's thread, in offset order.
        run.offsetReady = [&](const OffsetArrays &offset) { file.writeOffset(offset); };
        const std::unique_ptr<CalculationHooks> hooks =
            commandLineHooks(request.offsetDone, p.offsetCount);
        result = runArrays(plan, run, *hooks);
        if (result.outcome == SweepOutcome::completed)
            file.finish(result.record);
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
    outcome.record = std::move(result.record);
    outcome.caption = "Calculation Complete";
    return outcome;
}

} // namespace tarnwick::cli
