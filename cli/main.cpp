// tarnwick-run: the calculation of the window, from the command line.

#include "cli/FieldNames.h"
#include "cli/ParamsFile.h"
#include "cli/ProgressBar.h"
#include "cli/SingleRun.h"
#include "cli/StopSignals.h"
#include "cli/Study.h"
#include "model/StartUpFields.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarnwick;
using namespace tarnwick::cli;

constexpr const char *programName = "tarnwick-run";

// Status of a run refused for its input, GNU style.
constexpr int refusedStatus = 2;
constexpr int failedStatus = 1;

int complain(const std::string &message, int status) {
    std::cerr << programName << ": " << message << '\n';
    return status;
}

// Results that never reached standard output (a full disk, a closed pipe)
// are a failure, not a success.
int finishOutput(int status) {
    std::cout.flush();
    if (!std::cout)
        return complain("standard output: write error", failedStatus);
    return status;
}

nlohmann::ordered_json parametersJson(const FieldTexts &fields) {
    nlohmann::ordered_json json;
    for (const FieldName &f : fieldNames)
        json[f.name] = fields.*f.text;
    return json;
}

void printOutcome(const SingleRunOutcome &outcome, bool asJson) {
    const ResultTexts &r = outcome.results;
    if (asJson) {
        nlohmann::ordered_json json;
        json["parameters"] = parametersJson(outcome.normalised);
        json["txtmostprob"] = r.txtmostprob;
        json["txtmarea"] = r.txtmarea;
        json["txtm2prob"] = r.txtm2prob;
        json["txtm2area"] = r.txtm2area;
        json["caption"] = outcome.caption;
        std::cout << json.dump(2) << '\n';
        return;
    }
    std::cout << r.txtmostprob << '\n'
              << r.txtmarea << '\n'
              << r.txtm2prob << '\n'
              << r.txtm2area << '\n'
              << outcome.caption << '\n';
}

// Help in the GNU manner: the usage line first, "-h, --help".
class GnuFormatter : public CLI::Formatter {
  public:
    std::string make_description(const CLI::App *) const override { return {}; }
    std::string make_usage(const CLI::App *app, std::string name) const override {
        return "Usage: " + name + " [OPTION]...\n" + app->get_description() + "\n";
    }
    // The value's name alone: which options exclude which is said once, in the text.
    std::string make_option_opts(const CLI::Option *option) const override {
        if (option->get_type_name().empty())
            return {};
        return " " + option->get_type_name() + (option->get_expected_max() > 1 ? " ..." : "");
    }
    std::string make_option_name(const CLI::Option *option, bool positional) const override {
        std::string name = CLI::Formatter::make_option_name(option, positional);
        for (std::size_t at = name.find(','); at != std::string::npos; at = name.find(',', at + 2))
            name.replace(at, 1, ", ");
        return name;
    }
};

std::string versionText() {
    return std::string(programName) +
           " (Tarnwick) " TARNWICK_VERSION "\n"
           "Copyright (C) 2026 Tarnwick developers.\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.";
}

} // namespace

int main(int argc, char **argv) {
    CLI::App app{"Runs the corral growth calculation of the Tarnwick window without a window:\n"
                 "one run from nine parameters, or a parameter study over a grid of them.",
                 programName};
    app.formatter(std::make_shared<GnuFormatter>());
    app.set_version_flag("--version", versionText(), "output version information and exit");
    app.set_help_flag("-h,--help", "display this help and exit");
    app.footer("Unset parameters take the texts the window starts with. Parameters come, each\n"
               "overriding the one before: the start-up texts, --from, --params, the options.\n"
               "\n"
               "A study (--sweep, --out, --shard) writes its own files and prints no results,\n"
               "so --profile, --area and --json are for single runs; --merge runs nothing.\n"
               "\n"
               "Standard output: the four result texts and the closing caption, one a line,\n"
               "or with --json one JSON object. Exit status: 0 when the run completed, 1 when\n"
               "a file cannot be written, 2 for refused input, 128+N after signal N (SIGINT,\n"
               "SIGTERM stop the run like Abort).\n"
               "\n"
               "Example: tarnwick-run --corralradius 20 --profile p.dat --area a.dat\n"
               "         tarnwick-run --sweep corralradius=10:30:10 --sweep tinc=10,30 --out s\n"
               "\n"
               "Studies, shards and clusters: see docs/studies.md.");

    FieldTexts given;
    std::array<CLI::Option *, fieldNames.size()> fieldOptions{};
    for (std::size_t i = 0; i < fieldNames.size(); ++i)
        fieldOptions[i] = app.add_option(std::string("--") + fieldNames[i].name,
                                         given.*fieldNames[i].text, optionHelp(fieldNames[i]))
                              ->type_name("TEXT")
                              ->group("Parameters");

    std::string paramsFile;
    std::string fromFile;
    app.add_option("--params", paramsFile, "take parameters from lines of name = value")
        ->type_name("FILE")
        ->group("Parameters");
    app.add_option("--from", fromFile, "take seven parameters from a data file's header")
        ->type_name("PROFILEFILE")
        ->group("Parameters");

    std::string profilePath = "profile.dat";
    std::string areaPath = "area.dat";
    bool asJson = false;
    bool quiet = false;
    int threads = 0;
    CLI::Option *profileOption =
        app.add_option("--profile", profilePath, "write ProfileFile to PATH (default profile.dat)")
            ->type_name("PATH");
    CLI::Option *areaOption =
        app.add_option("--area", areaPath, "write AreaFile to PATH (default area.dat)")
            ->type_name("PATH");
    CLI::Option *jsonOption =
        app.add_flag("--json", asJson, "print results and parameters as one JSON object");
    app.add_flag("-q,--quiet", quiet, "draw no progress bar");
    app.add_option("--threads", threads, "threads per run's sweep (TARNWICK_THREADS or cores)")
        ->type_name("N")
        ->check(CLI::Range(0, 4096).description(""));

    StudyRequest study;
    std::vector<std::string> mergeDirs;
    const unsigned cores = std::thread::hardware_concurrency();
    study.jobs = cores == 0 ? 1 : static_cast<int>(cores);
    std::string shard;
    CLI::Option *sweepOption =
        app.add_option("--sweep", study.sweeps, "vary NAME over FROM:TO:STEP or a,b,c; repeatable")
            ->type_name("NAME=VALUES")
            ->group("Parameter studies");
    CLI::Option *outOption =
        app.add_option("--out", study.outDir, "folder of a study's runs and summary.tsv")
            ->type_name("DIR")
            ->group("Parameter studies");
    app.add_option("-j,--jobs", study.jobs, "runs at once (default: the number of cores)")
        ->type_name("N")
        ->check(CLI::Range(1, 4096).description(""))
        ->group("Parameter studies");
    CLI::Option *resumeOption =
        app.add_flag("--resume", study.resume, "keep the finished runs of an interrupted study")
            ->group("Parameter studies");
    CLI::Option *shardOption =
        app.add_option("--shard", shard, "run part K (0 to N-1) of N equal parts of the grid")
            ->type_name("K/N")
            ->group("Parameter studies");
    CLI::Option *mergeOption =
        app.add_option("--merge", mergeDirs, "join the summaries of shards in DIR... into --out")
            ->type_name("DIR")
            ->group("Parameter studies");

    // A study names its own files and prints no results; a merge runs nothing.
    for (CLI::Option *single : {profileOption, areaOption, jsonOption})
        single->excludes(sweepOption)
            ->excludes(outOption)
            ->excludes(shardOption)
            ->excludes(mergeOption);
    for (CLI::Option *studyOption : {sweepOption, shardOption, resumeOption})
        studyOption->excludes(mergeOption);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        if (e.get_exit_code() == 0)
            return app.exit(e);
        std::cerr << programName << ": " << e.what() << "\nTry '" << programName
                  << " --help' for more information.\n";
        return refusedStatus;
    }

    installStopSignals();

    if (!mergeDirs.empty())
        return mergeStudies(mergeDirs, study.outDir.empty() ? mergeDirs.front() : study.outDir);

    FieldTexts typed = startUpFields();
    if (!fromFile.empty())
        if (std::optional<std::string> problem = readFromDataFile(fromFile, typed))
            return complain(*problem, refusedStatus);
    if (!paramsFile.empty())
        if (std::optional<std::string> problem = readParamsFile(paramsFile, typed))
            return complain(*problem, refusedStatus);
    for (std::size_t i = 0; i < fieldNames.size(); ++i)
        if (fieldOptions[i]->count() > 0)
            typed.*fieldNames[i].text = given.*fieldNames[i].text;

    const bool showProgress = !quiet && standardErrorIsTerminal();
    if (!study.sweeps.empty() || !study.outDir.empty() || !shard.empty()) {
        if (std::optional<std::string> problem = parseShard(shard, study))
            return complain(*problem, refusedStatus);
        study.base = typed;
        study.threads = threads;
        study.showProgress = showProgress;
        return runStudy(study);
    }

    SingleRunRequest request{typed, profilePath, areaPath, threads, {}};
    ProgressBar bar(showProgress, "offsets");
    request.offsetDone = [&bar](int done, int total) { bar.show(done, total); };
    const SingleRunOutcome outcome = runSingle(request);
    bar.finish();
    switch (outcome.status) {
    case RunStatus::refused:
        return complain(outcome.message, refusedStatus);
    case RunStatus::failed:
        return complain(outcome.message, failedStatus);
    case RunStatus::aborted:
        printOutcome(outcome, asJson);
        return finishOutput(128 + stopSignal());
    case RunStatus::completed:
        break;
    }
    printOutcome(outcome, asJson);
    return finishOutput(0);
}
