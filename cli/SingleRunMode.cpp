/*
 * Runs one calculation for the command line and turns its outcome into output and an exit status.
 * runSingleMode copies the options into a request, has carryOutRun choose the kind of run and then
 * goes by the status: refusals and failures become a complaint, aborted and completed runs print
 * their results. The progress line is cleared before either, so what follows starts on a clean
 * line.
 */
#include "cli/SingleRunMode.h"

#include "cli/Complaint.h"
#include "cli/ExitStatus.h"
#include "cli/ProgressBar.h"
#include "cli/StopSignals.h"
#include "common/ProgramAbout.h"
#include "model/InputFields.h"
#include "output/ResultFields.h"
#ifdef TARNWICK_WITH_NETCDF
#include "cli/NetcdfRun.h"
#endif

#include <nlohmann/json.hpp>

#include <iostream>

namespace tarnwick::cli {
namespace {

nlohmann::ordered_json parametersJson(const FieldTexts &fields) {
    nlohmann::ordered_json json;
    for (const InputFieldFacts &f : inputFields)
        json[f.name] = fields.*f.text;
    return json;
}

void printOutcome(const SingleRunOutcome &outcome, bool asJson) {
    // A record without texts, as runSingle leaves after an abort, prints empty ones, so the five
    // lines or the JSON keys stay in place for a reader.
    const ResultTexts r = outcome.record.texts.value_or(ResultTexts{});
    if (asJson) {
        nlohmann::ordered_json json;
        json["parameters"] = parametersJson(outcome.normalised);
        json["txtmostprob"] = r.txtmostprob;
        json["txtmarea"] = r.txtmarea;
        json["txtm2prob"] = r.txtm2prob;
        json["txtm2area"] = r.txtm2area;
        json["caption"] = outcome.caption;
        // The numbers appear only when there is a summary; a whole one is cast to int, so it
        // prints as 3 and not 3.0.
        if (const std::optional<ResultSummary> &n = outcome.record.summary) {
            const std::array<double, 4> numbers = resultNumbers(*n);
            for (std::size_t i = 0; i < resultFields.size(); ++i)
                if (resultFields[i].whole)
                    json[resultFields[i].columnName] = static_cast<int>(numbers[i]);
                else
                    json[resultFields[i].columnName] = numbers[i];
        }
        std::cout << json.dump(2) << '\n';
        return;
    }
    std::cout << r.txtmostprob << '\n'
              << r.txtmarea << '\n'
              << r.txtm2prob << '\n'
              << r.txtm2area << '\n'
              << outcome.caption << '\n';
}

// Results that never reached standard output (a full disk, a closed pipe)
// are a failure, not a success.
int finishOutput(int status) {
    return finishStandardOutput(programName, status);
}

SingleRunOutcome carryOutRun(const SingleRunMode &mode, const SingleRunRequest &request) {
#ifdef TARNWICK_WITH_NETCDF
    if (!mode.netcdfPath.empty())
        return runToNetcdf(request, mode.netcdfPath, mode.text, historyLine(mode.command));
#endif
    return runSingle(request);
}

} // namespace

int runSingleMode(const SingleRunMode &mode) {
    // Asked before the run, while the line in the parameter file can still be named; a field
    // refused that came from elsewhere is left to the run itself.
    if (std::optional<std::string> refusal = paramsLineRefusal(mode.typed, mode.origins))
        return complain(*refusal, exitRefused);
    SingleRunRequest request;
    request.typed = mode.typed;
    request.profilePath = mode.profilePath;
    request.areaPath = mode.areaPath;
    request.threads = mode.threads;
    request.assumeFits = mode.assumeFits;
    ProgressBar bar(mode.showProgress, "offsets");
    // bar is captured by reference, so it must outlive the run; both live in this function.
    request.offsetDone = [&bar](int done, int total) {
        bar.show(done, total);
        signalPoint("sweep");
    };
    const SingleRunOutcome outcome = carryOutRun(mode, request);
    bar.finish();
    switch (outcome.status) {
    case RunStatus::refused:
        return complain(outcome.message, exitRefused);
    case RunStatus::failed:
        return complain(outcome.message, exitEnvironment);
    case RunStatus::aborted:
        printOutcome(outcome, mode.asJson);
        return finishOutput(signalStatus(stopSignal()));
    case RunStatus::completed:
        break;
    }
    printOutcome(outcome, mode.asJson);
    return finishOutput(exitSuccess);
}

} // namespace tarnwick::cli
