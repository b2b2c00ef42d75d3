#include "cli/SingleRun.h"

#include "cli/CommandLineServices.h"
#include "cli/StopSignals.h"
#include "model/GrowthTables.h"
#include "model/InputFields.h"
#include "output/Calculation.h"
#include "output/LineWriter.h"
#include "output/RunDataFiles.h"

#include <cerrno>
#include <cstring>
#include <variant>

#include <poll.h>

namespace tarnwick::cli {
namespace {

// The command line's side of a run: the progress callback, and SIGINT or
// SIGTERM as Abort.
class CommandLineHooks : public CalculationHooks {
  public:
    CommandLineHooks(const std::function<void(int, int)> &offsetDone, int offsetCount)
        : offsetDone_(offsetDone), offsetCount_(offsetCount) {}

    void offsetWritten(int xIndex) override {
        if (offsetDone_)
            offsetDone_(xIndex, offsetCount_);
    }
    bool stopRequested() override { return stopSignal() != 0; }
    void profileFileClosing() override { signalPoint("closing"); }
    // A stop asked for while ProfileFile closed leaves no AreaFile.
    bool stopBeforeAreaFile() override { return stopSignal() != 0; }
    // Taken as arriving while AreaFile is written: it is written whole.
    void areaFileWriting() override { signalPoint("areafile"); }
    // Sleeps until a section is written, the sweep ends or a stop signal comes.
    void awaitProgress(int notification) override {
        // The stop signal's pipe stays readable once written: watched only
        // until the signal has come, then the sweep's own notice of its end.
        pollfd watched[2] = {{notification, POLLIN, 0}, {stopSignalNotification(), POLLIN, 0}};
        const nfds_t count = stopSignal() == 0 ? 2 : 1;
        while (poll(watched, count, -1) < 0 && errno == EINTR) {
        }
    }

  private:
    const std::function<void(int, int)> &offsetDone_;
    int offsetCount_;
};

std::string reasonOf(const RunDataFiles &files, const std::string &fallback) {
    if (!files.writerEnded().empty()) // not the "Broken pipe" it leaves behind
        return files.writerEnded();
    if (files.failureError() != 0)
        return std::strerror(files.failureError());
    return fallback;
}

} // namespace

std::unique_ptr<CalculationHooks> commandLineHooks(const std::function<void(int, int)> &offsetDone,
                                                   int offsetCount) {
    return std::make_unique<CommandLineHooks>(offsetDone, offsetCount);
}

std::string refusalText(const RunRefusal &refusal, const FieldTexts &typed) {
    if (refusal.reason != RunRefusal::Reason::limits)
        return refusal.message;
    const InputFieldFacts &entry = factsOf(refusal.field);
    return std::string("--") + entry.name + " \"" + typed.*entry.text + "\": " + refusal.message;
}

std::optional<std::string> paramsLineRefusal(const FieldTexts &typed,
                                             const ParamsOrigins &origins) {
    const std::optional<LimitBreach> breach = checkRunLimits(typed);
    if (!breach)
        return std::nullopt;
    const auto at = static_cast<std::size_t>(breach->field);
    if (origins[at].empty())
        return std::nullopt;
    return origins[at] + ": " + inputFields[at].name + " \"" + typed.*inputFields[at].text +
           "\": " + breach->message;
}

SingleRunOutcome runSingle(const SingleRunRequest &request) {
    SingleRunOutcome outcome;
    std::variant<RunPlan, RunRefusal> admission =
        planRun(request.typed, thisMachine(request.threads));
    if (const RunRefusal *refusal = std::get_if<RunRefusal>(&admission)) {
        outcome.normalised = normalisedFields(request.typed);
        outcome.message = refusalText(*refusal, request.typed);
        return outcome;
    }
    const RunPlan &plan = std::get<RunPlan>(admission);
    outcome.normalised = plan.normalised;

    // Told in the command line's words, before the writer's own check.
    if (std::optional<std::string> shortage =
            diskShortageText(request.profilePath, plan.size, request.assumeFits)) {
        outcome.message = std::move(*shortage);
        return outcome;
    }

    // The writer starts while the tables are made and the files opened.
    LineWriter::startWriter();
    GrowthTables tables(plan.parameters);
    CommandLineServices services(request.profilePath, request.areaPath, request.assumeFits);
    RunDataFiles files(services);
    // Its progress bar tells of offsets grown: the writer writes while the
    // next offset grows.
    files.setOffsetsAwaited(false);
    CommandLineHooks hooks(request.offsetDone, plan.parameters.offsetCount);
    CalculationResult result;
    try {
        result = carryOut(plan, tables, files, hooks);
    } catch (const DataFileError &error) {
        outcome.status = RunStatus::failed;
        if (files.failureError() == 0 && error.namesFile)
            outcome.message = error.reason;
        else
            outcome.message = error.fileName + ": " + reasonOf(files, error.reason);
        return outcome;
    }
    if (files.failed()) {
        outcome.status = RunStatus::failed;
        outcome.message = services.currentFile() + ": " + reasonOf(files, files.failureMessage());
        return outcome;
    }
    if (result.outcome != SweepOutcome::completed || !result.record.hasResults()) {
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
