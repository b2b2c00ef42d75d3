// tarnwick-run: the calculation of the window, from the command line.

#include "cli/FieldNames.h"
#ifdef TARNWICK_WITH_NETCDF
#include "cli/NetcdfRun.h"
#endif
#include "cli/ParamsFile.h"
#include "cli/ProgressBar.h"
#include "cli/SingleRun.h"
#include "cli/StopSignals.h"
#include "cli/Study.h"
#include "model/StartUpFields.h"
#include "output/ParallelSweep.h"
#include "output/ResultFields.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <array>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace tarnwick;
using namespace tarnwick::cli;

constexpr const char *programName = "tarnwick-run";

// Status of a run refused for its input, GNU style.
constexpr int refusedStatus = 2;
constexpr int failedStatus = 1;

int complain(const std::string &message, int status) {
    std::cerr << programName << ": " << visibleText(message) << '\n';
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
    const ResultTexts r = outcome.record.texts.value_or(ResultTexts{});
    if (asJson) {
        nlohmann::ordered_json json;
        json["parameters"] = parametersJson(outcome.normalised);
        json["txtmostprob"] = r.txtmostprob;
        json["txtmarea"] = r.txtmarea;
        json["txtm2prob"] = r.txtm2prob;
        json["txtm2area"] = r.txtm2area;
        json["caption"] = outcome.caption;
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

// The arguments as CLI11 should read them: "--NAME=" is the empty text, not
// a call for the next argument, and "--" ends the options. The arguments
// after "--", which the program does not take, are returned in extra.
std::vector<std::string> readableArguments(int argc, char **argv, std::vector<std::string> &extra) {
    std::vector<std::string> arguments;
    for (int i = argc - 1; i >= 1; --i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            extra.assign(arguments.rbegin(), arguments.rend());
            arguments.clear();
            continue;
        }
        if (argument.size() > 3 && argument.rfind("--", 0) == 0 &&
            argument.find('=') == argument.size() - 1) {
            arguments.emplace_back();
            arguments.push_back(argument.substr(0, argument.size() - 1));
            continue;
        }
        arguments.push_back(argument);
    }
    return arguments; // reversed, as CLI11 takes them
}

int run(int argc, char **argv);

} // namespace

#ifdef TARNWICK_WITH_NETCDF
namespace {
// The moment a file is made, as the history of a NetCDF file dates it.
std::string isoNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}
} // namespace
#endif

int main(int argc, char **argv) {
    installStopSignals();
    endProgram(run(argc, argv));
}

namespace {

int run(int argc, char **argv) {
    CLI::App app{"Runs the corral growth calculation of the Tarnwick window without a window:\n"
                 "one run from nine parameters, or a parameter study over a grid of them.",
                 programName};
    app.formatter(std::make_shared<GnuFormatter>());
    app.set_version_flag("--version", versionText(), "output version information and exit");
    app.set_help_flag("-h,--help", "display this help and exit");
    app.footer("Unset parameters take the texts the window starts with. Parameters come, each\n"
               "overriding the one before: the start-up texts, --from, --params, the options.\n"
               "\n"
               "A study (--out with --sweep, --shard) writes its own files, summary.tsv and\n"
               "study.json, and prints no results (with --json, study.json), so --profile and\n"
               "--area are for single runs; --merge runs nothing.\n"
#ifdef TARNWICK_WITH_NETCDF
               "--netcdf and --no-text are for single runs too; for a study or a merge,\n"
               "--netcdf-summary adds DIR/summary.nc (summary-K-of-N.nc for a shard): the\n"
               "four result numbers over the swept parameters, NaN where a run has none.\n"
#endif
               "\n"
               "Standard output: the four result texts and the closing caption, one a line,\n"
               "or with --json one JSON object. Exit status: 0 when the run completed, 1 when\n"
               "a file cannot be written, 2 for refused input; SIGINT, SIGTERM and SIGHUP stop\n"
               "the run like Abort and then end the program by the same signal (128+N).\n"
               "\n"
               "Examples:\n"
               "  tarnwick-run --corralradius 20 --profile p.dat --area a.dat\n"
               "  tarnwick-run --sweep corralradius=10:30:10 --sweep tinc=10,30 --out s\n"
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

#ifdef TARNWICK_WITH_NETCDF
    std::string netcdfPath;
    bool noText = false;
    CLI::Option *netcdfOption =
        app.add_option("--netcdf", netcdfPath, "also write the run as NetCDF-4 to PATH")
            ->type_name("PATH");
    CLI::Option *noTextOption =
        app.add_flag("--no-text", noText, "with --netcdf: write no ProfileFile and AreaFile")
            ->needs(netcdfOption);
    noTextOption->excludes(profileOption)->excludes(areaOption);
#endif
    bool assumeFits = false;
    app.add_flag("-y,--yes", assumeFits, "write data files that may not fit the free disk space");

    StudyRequest study;
    std::vector<std::string> mergeDirs;
    study.jobs = usableCpus();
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
    CLI::Option *jobsOption = app.get_option("--jobs");
    bool allowIncomplete = false;
    CLI::Option *incompleteOption = app.add_flag("--allow-incomplete", allowIncomplete,
                                                 "merge even over failed or missing runs")
                                        ->group("Parameter studies");
    CLI::Option *dryRunOption =
        app.add_flag("--dry-run", study.dryRun, "list the grid and its size on disk; run nothing")
            ->group("Parameter studies");

    // A study names its own files and prints its manifest; a merge runs nothing.
    for (CLI::Option *single : {profileOption, areaOption})
        single->excludes(sweepOption)
            ->excludes(outOption)
            ->excludes(shardOption)
            ->excludes(mergeOption);
#ifdef TARNWICK_WITH_NETCDF
    for (CLI::Option *single : {netcdfOption, noTextOption})
        single->excludes(sweepOption)
            ->excludes(outOption)
            ->excludes(shardOption)
            ->excludes(mergeOption);
#endif
#ifdef TARNWICK_WITH_NETCDF
    CLI::Option *netcdfSummaryOption =
        app.add_flag("--netcdf-summary", study.netcdfSummary,
                     "also write the summary as NetCDF-4, DIR/summary.nc")
            ->group("Parameter studies");
    netcdfSummaryOption->excludes(dryRunOption);
    CLI::Option *netcdfRunsOption =
        app.add_flag("--netcdf-runs", study.netcdfRuns,
                     "also write each run as NetCDF-4, run.nc in its folder")
            ->group("Parameter studies");
    netcdfRunsOption->excludes(dryRunOption)->excludes(mergeOption);
#endif
    for (CLI::Option *studyOption : {sweepOption, shardOption, resumeOption, dryRunOption})
        studyOption->excludes(mergeOption);
    incompleteOption->needs(mergeOption);
    jsonOption->excludes(mergeOption);

    const std::string tryHelp =
        std::string("\nTry '") + programName + " --help' for more information.";
    std::vector<std::string> extra;
    std::vector<std::string> arguments = readableArguments(argc, argv, extra);
    if (!extra.empty())
        return complain("unexpected argument \"" + extra.front() + "\": " + programName +
                            " takes options only" + tryHelp,
                        refusedStatus);
    try {
        app.parse(arguments);
    } catch (const CLI::ParseError &e) {
        if (e.get_exit_code() == 0)
            return app.exit(e);
        return complain(e.what() + tryHelp, refusedStatus);
    }
    signalPoint("start");
    if (stopSignal() != 0)
        return 128 + stopSignal();

    if (!mergeDirs.empty())
        return mergeStudies(
            mergeDirs, study.outDir.empty() ? mergeDirs.front() : study.outDir, allowIncomplete,
            study.netcdfSummary ? std::optional(std::vector<std::string>(argv, argv + argc))
                                : std::nullopt);
    // Study options alone would silently make a single run instead.
    if (study.outDir.empty())
        for (CLI::Option *studyOption :
             {sweepOption, jobsOption, resumeOption, shardOption, dryRunOption})
            if (studyOption->count() > 0)
                return complain(studyOption->get_name() +
                                    " is for parameter studies, which need --out DIR for their "
                                    "runs and summary" +
                                    tryHelp,
                                refusedStatus);
#ifdef TARNWICK_WITH_NETCDF
    if (study.outDir.empty() && netcdfRunsOption->count() > 0)
        return complain("--netcdf-runs is for parameter studies, which need --out DIR for their "
                        "runs; a single run takes --netcdf PATH" +
                            tryHelp,
                        refusedStatus);
    if (study.outDir.empty() && netcdfSummaryOption->count() > 0)
        return complain("--netcdf-summary is for parameter studies and --merge, which need "
                        "--out DIR for their summary; a single run takes --netcdf PATH" +
                            tryHelp,
                        refusedStatus);
#endif

    FieldTexts typed = startUpFields();
    if (!fromFile.empty())
        if (std::optional<std::string> problem = readFromDataFile(fromFile, typed))
            return complain(*problem, refusedStatus);
    ParamsOrigins origins;
    if (!paramsFile.empty())
        if (std::optional<std::string> problem = readParamsFile(paramsFile, typed, &origins))
            return complain(*problem, refusedStatus);
    for (std::size_t i = 0; i < fieldNames.size(); ++i)
        if (fieldOptions[i]->count() > 0) {
            typed.*fieldNames[i].text = given.*fieldNames[i].text;
            origins[i].clear();
        }
    if (stopSignal() != 0)
        return 128 + stopSignal();

    const bool showProgress = !quiet && standardErrorIsTerminal();
    if (!study.outDir.empty()) {
        if (std::optional<std::string> problem = parseShard(shard, study))
            return complain(*problem, refusedStatus);
        study.base = typed;
        study.origins = origins;
        study.threads = threads;
        study.showProgress = showProgress;
        study.assumeFits = assumeFits;
        study.printManifest = asJson;
        study.version = TARNWICK_VERSION;
        study.command.assign(argv, argv + argc);
        return runStudy(study);
    }

    // A parameter from the params file is named by its line there.
    if (const std::optional<LimitBreach> breach = checkRunLimits(typed)) {
        const auto at = static_cast<std::size_t>(breach->field);
        if (!origins[at].empty())
            return complain(origins[at] + ": " + fieldNames[at].name + " \"" +
                                typed.*fieldNames[at].text + "\": " + breach->message,
                            refusedStatus);
    }

    SingleRunRequest request;
    request.typed = typed;
    request.profilePath = profilePath;
    request.areaPath = areaPath;
    request.threads = threads;
    request.assumeFits = assumeFits;
    ProgressBar bar(showProgress, "offsets");
    request.offsetDone = [&bar](int done, int total) {
        bar.show(done, total);
        signalPoint("sweep");
    };
#ifdef TARNWICK_WITH_NETCDF
    std::string history = programName;
    for (int i = 1; i < argc; ++i)
        history += std::string(" ") + argv[i];
    const SingleRunOutcome outcome =
        netcdfPath.empty() ? runSingle(request)
                           : runToNetcdf(request, netcdfPath, !noText, isoNow() + " " + history);
#else
    const SingleRunOutcome outcome = runSingle(request);
#endif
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

} // namespace
