// tarnwick-run: the calculation of the window, from the command line.

#include "cli/Complaint.h"
#include "cli/ExitStatus.h"
#include "cli/ParamsFile.h"
#include "cli/ProgressBar.h"
#include "cli/SingleRunMode.h"
#include "cli/StopSignals.h"
#include "cli/Study.h"
#include "common/ProgramAbout.h"
#include "model/InputFields.h"
#include "model/StartUpFields.h"
#include "output/LineWriter.h"
#include "output/ParallelSweep.h"

#include <CLI/CLI.hpp>

#include <array>
#include <csignal>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

using namespace tarnwick;
using namespace tarnwick::cli;

// Help in the GNU manner: the usage line first, "-h, --help".
class GnuFormatter : public CLI::Formatter {
  public:
    // Left empty because make_usage prints the description under the usage line; otherwise the
    // help would show it twice.
    std::string make_description(const CLI::App *) const override { return {}; }
    std::string make_usage(const CLI::App *app, std::string name) const override {
        return "Usage: " + name + " [OPTION]...\n" + app->get_description() + "\n";
    }
    // The value's name alone: which options exclude which is said once, in the text.
    std::string make_option_opts(const CLI::Option *option) const override {
        // Flags have no type name and show nothing after their names. An option that can take
        // several values gets " ..." after its type.
        if (option->get_type_name().empty())
            return {};
        return " " + option->get_type_name() + (option->get_expected_max() > 1 ? " ..." : "");
    }
    std::string make_option_name(const CLI::Option *option, bool positional) const override {
        std::string name = CLI::Formatter::make_option_name(option, positional);
        // Turns "-q,--quiet" into "-q, --quiet". The search goes on two characters later, past the
        // comma just written, which it would otherwise find again without end.
        for (std::size_t at = name.find(','); at != std::string::npos; at = name.find(',', at + 2))
            name.replace(at, 1, ", ");
        return name;
    }
};

// CLI11 ends both texts with a line end of its own.
std::string versionFlagText() {
    std::string text = versionText(programName);
    // Drops versionText's own line end, so that the output does not close with an empty line. The
    // text must not be empty here.
    text.pop_back();
    return text;
}

// Where the rest is documented, as installed, and where to report bugs.
std::string helpClosing() {
    std::string text = std::string("Studies, shards and clusters: studies.md(.gz) in ") +
                       documentationFolder() + "/.\n\n" + bugReportText();
    text.pop_back();
    return text;
}

// The arguments as CLI11 should read them: "--NAME=" is the empty text, not
// a call for the next argument, and "--" ends the options. The arguments
// after "--", which the program does not take, are returned in extra.
std::vector<std::string> readableArguments(int argc, char **argv, std::vector<std::string> &extra) {
    std::vector<std::string> arguments;
    // Goes from the last argument to the first, because CLI11 takes its vector in reverse order.
    for (int i = argc - 1; i >= 1; --i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            // What has been collected so far stood after the "--". It is moved to extra, turned
            // back into the order typed, and the list starts again with the arguments before it.
            extra.assign(arguments.rbegin(), arguments.rend());
            arguments.clear();
            continue;
        }
        // Matches only when the first "=" is also the last character, so "--params=" is split,
        // while "--sweep=tinc=10,30" goes to CLI11 as it is.
        if (argument.size() > 3 && argument.rfind("--", 0) == 0 &&
            argument.find('=') == argument.size() - 1) {
            // The empty value goes in before the name because the list is reversed: "--from=" is
            // read as "--from" followed by an empty text.
            arguments.emplace_back();
            arguments.push_back(argument.substr(0, argument.size() - 1));
            continue;
        }
        arguments.push_back(argument);
    }
    return arguments; // reversed, as CLI11 takes them
}

// The command line as read: every option's value, and the options whose
// presence decides the mode.
struct Options {
    // CLI11 writes the texts of the parameter options here. An empty text may be one the user
    // gave, so readParameters asks the option's count, not the text, whether it was set.
    FieldTexts given;
    // Entry i belongs to inputFields[i]; readParameters relies on the two having the same order.
    std::array<CLI::Option *, inputFields.size()> fieldOptions{};
    std::string paramsFile;
    std::string fromFile;
    SingleRunMode single;
    bool quiet = false;
    bool noText = false;
    bool allowIncomplete = false;
    StudyRequest study;
    MergeRequest merge;
    // Kept as typed until runMode passes it to parseShard, since K alone needs the folder of --out
    // to find N.
    std::string shard;
    // Both NetCDF pointers stay null in a build without NetCDF, so they must be tested before use.
    CLI::Option *netcdfRuns = nullptr;
    CLI::Option *netcdfSummary = nullptr;
    std::vector<CLI::Option *> studyOnly; // need --out
};

// CLI11 keeps references to the members of o and fills them while parsing, so o must stay alive
// and in place until app.parse has returned.
void addParameterOptions(CLI::App &app, Options &o) {
    for (std::size_t i = 0; i < inputFields.size(); ++i)
        o.fieldOptions[i] = app.add_option(std::string("--") + inputFields[i].name,
                                           o.given.*inputFields[i].text, optionHelp(inputFields[i]))
                                ->type_name("TEXT")
                                ->group("Parameters");
    app.add_option("--params", o.paramsFile, "take parameters from lines of name = value")
        ->type_name("FILE")
        ->group("Parameters");
    app.add_option("--from", o.fromFile, "take seven parameters from a data file's header")
        ->type_name("PROFILEFILE")
        ->group("Parameters");
}

// The options of a single run; those that exclude a study's, in singles.
void addRunOptions(CLI::App &app, Options &o, std::vector<CLI::Option *> &singles) {
    // The first two entries of singles must be --profile and --area, in a NetCDF build at least,
    // because --no-text excludes them by their positions 0 and 1.
    singles.push_back(app.add_option("--profile", o.single.profilePath,
                                     "write ProfileFile to PATH (default profile.dat)")
                          ->type_name("PATH"));
    singles.push_back(
        app.add_option("--area", o.single.areaPath, "write AreaFile to PATH (default area.dat)")
            ->type_name("PATH"));
    app.add_flag("--json", o.single.asJson, "print results and parameters as one JSON object");
    app.add_flag("-q,--quiet", o.quiet, "draw no progress bar");
    // The empty description keeps the permitted range out of the help, where CLI11 would add it to
    // the type name. The range is still checked.
    app.add_option("--threads", o.single.threads,
                   "threads per run's sweep (TARNWICK_THREADS or usable CPUs)")
        ->type_name("N")
        ->check(CLI::Range(0, 4096).description(""));
#ifdef TARNWICK_WITH_NETCDF
    CLI::Option *netcdf =
        app.add_option("--netcdf", o.single.netcdfPath, "also write the run as NetCDF-4 to PATH")
            ->type_name("PATH");
    CLI::Option *noTextOption =
        app.add_flag("--no-text", o.noText, "with --netcdf: write no ProfileFile and AreaFile")
            ->needs(netcdf);
    // Without text files their paths would mean nothing, so --no-text is refused together with
    // either of them.
    noTextOption->excludes(singles[0])->excludes(singles[1]);
    singles.push_back(netcdf);
    singles.push_back(noTextOption);
#endif
    app.add_flag("-y,--yes", o.single.assumeFits,
                 "write data files that may not fit the free disk space");
}

// Must run after addRunOptions: it makes the options in singles exclude those of a study, and it
// looks up --json, which has to exist by then.
void addStudyOptions(CLI::App &app, Options &o, const std::vector<CLI::Option *> &singles) {
    StudyRequest &study = o.study;
    // Set before parsing, so it stays as the default when --jobs is not given.
    study.jobs = usableCpus();
    const auto studyOption = [&app](const std::string &name, auto &value, const std::string &help,
                                    const char *type) {
        CLI::Option *option = app.add_option(name, value, help)->group("Parameter studies");
        return type[0] != '\0' ? option->type_name(type) : option;
    };
    const auto studyFlag = [&app](const std::string &name, bool &value, const std::string &help) {
        return app.add_flag(name, value, help)->group("Parameter studies");
    };
    CLI::Option *sweep = studyOption(
        "--sweep", study.sweeps, "vary NAME over FROM:TO:STEP or a,b,c; repeatable", "NAME=VALUES");
    CLI::Option *out =
        studyOption("--out", study.outDir, "folder of a study's runs and summary.tsv", "DIR");
    CLI::Option *jobs = studyOption("-j,--jobs", study.jobs,
                                    "runs at once (default: the CPUs this process may use)", "N")
                            ->check(CLI::Range(1, 4096).description(""));
    CLI::Option *resume =
        studyFlag("--resume", study.resume, "keep the finished runs of an interrupted study");
    CLI::Option *replace =
        studyFlag("--replace", study.replace, "remove the study the folder holds and run this one");
    CLI::Option *shard =
        studyOption("--shard", o.shard,
                    "run part K (0 to N-1) of N equal parts of the grid; K alone: N from "
                    "the study's plan in --out",
                    "K/N");
    CLI::Option *merge = studyOption("--merge", o.merge.dirs,
                                     "join the summaries of shards in DIR... into --out", "DIR");
    CLI::Option *incomplete = studyFlag("--allow-incomplete", o.allowIncomplete,
                                        "merge even over failed or missing runs and shards");
    CLI::Option *dryRun = studyFlag("--dry-run", study.dryRun,
                                    "check every run, list its size, disk and memory; run nothing");
    CLI::Option *progress =
        studyFlag("--progress", study.progressLines, "a line on standard error for every run");
    // A study names its own files and prints its manifest; a merge runs nothing.
    for (CLI::Option *single : singles)
        single->excludes(sweep)->excludes(out)->excludes(shard)->excludes(merge);
#ifdef TARNWICK_WITH_NETCDF
    // Allowed with --merge, unlike --netcdf-runs below, because a merge writes a summary too but
    // runs nothing. A dry run writes neither, so both exclude it.
    o.netcdfSummary = studyFlag("--netcdf-summary", study.netcdfSummary,
                                "also write the summary as NetCDF-4, DIR/summary.nc");
    o.netcdfSummary->excludes(dryRun);
    o.netcdfRuns = studyFlag("--netcdf-runs", study.netcdfRuns,
                             "also write each run as NetCDF-4, run.nc in its folder");
    o.netcdfRuns->excludes(dryRun)->excludes(merge);
#endif
    // CLI11 makes an exclusion hold in both directions, so stating it on one side is enough.
    for (CLI::Option *option : {sweep, shard, resume, replace, dryRun, progress})
        option->excludes(merge);
    resume->excludes(replace);
    incomplete->needs(merge);
    app.get_option("--json")->excludes(merge);
    // The two NetCDF options are left out because they may be null and have messages of their own
    // in misplacedStudyOption. --allow-incomplete needs --merge, a mode runMode has already left
    // before that check.
    o.studyOnly = {sweep, jobs, resume, replace, shard, dryRun, progress};
}

// Study options alone would silently make a single run instead.
std::optional<std::string> misplacedStudyOption(const Options &o) {
    // An empty folder text, as from "--out=", counts as no folder, here and in runMode's choice of
    // mode.
    if (!o.study.outDir.empty())
        return std::nullopt;
    for (CLI::Option *option : o.studyOnly)
        if (option->count() > 0)
            return option->get_name() +
                   " is for parameter studies, which need --out DIR for their runs and summary";
    if (o.netcdfRuns != nullptr && o.netcdfRuns->count() > 0)
        return std::string("--netcdf-runs is for parameter studies, which need --out DIR for "
                           "their runs; a single run takes --netcdf PATH");
    if (o.netcdfSummary != nullptr && o.netcdfSummary->count() > 0)
        return std::string("--netcdf-summary is for parameter studies and --merge, which need "
                           "--out DIR for their summary; a single run takes --netcdf PATH");
    return std::nullopt;
}

// The nine texts: the start-up texts, then --from, --params and the options.
std::optional<std::string> readParameters(const Options &o, FieldTexts &typed,
                                          ParamsOrigins &origins) {
    // Every later source writes over the texts already there, so the order of these steps is the
    // precedence. --from gives only seven texts; the others keep their start-up values until
    // --params or an option changes them.
    typed = startUpFields();
    if (!o.fromFile.empty())
        if (std::optional<std::string> problem = readFromDataFile(o.fromFile, typed))
            return problem;
    if (!o.paramsFile.empty())
        if (std::optional<std::string> problem = readParamsFile(o.paramsFile, typed, &origins))
            return problem;
    // A given option wins even when its text is empty, so "--tinc=" replaces the value from a file
    // with an empty text instead of being passed over.
    for (std::size_t i = 0; i < inputFields.size(); ++i)
        if (o.fieldOptions[i]->count() > 0) {
            typed.*inputFields[i].text = o.given.*inputFields[i].text;
            // The text no longer comes from the --params file, so a refusal must not name the line
            // there.
            origins[i].clear();
        }
    return std::nullopt;
}

CLI::App &describedApp(CLI::App &app) {
    app.formatter(std::make_shared<GnuFormatter>());
    // CLI11 reports both of these flags by throwing from parse; run tells them from real errors by
    // their exit code 0.
    app.set_version_flag("--version", versionFlagText(), "output version information and exit");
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
               "\n" +
               helpClosing());
    return app;
}

// The mode the options ask for, each set up in a unit of its own.
int runMode(Options &o, const std::vector<std::string> &command) {
    // Comes before the check for misplaced study options, as a merge may do without --out: the
    // joined summary then goes to the first folder named after --merge.
    if (!o.merge.dirs.empty()) {
        o.merge.outDir = o.study.outDir.empty() ? o.merge.dirs.front() : o.study.outDir;
        o.merge.allowIncomplete = o.allowIncomplete;
        o.merge.netcdfSummary = o.study.netcdfSummary;
        o.merge.version = releaseVersion();
        o.merge.command = command;
        return mergeStudies(o.merge);
    }
    if (std::optional<std::string> problem = misplacedStudyOption(o))
        return complain(*problem + "\nTry '" + programName + " --help' for more information.",
                        exitRefused);
    FieldTexts typed;
    ParamsOrigins origins;
    if (std::optional<std::string> problem = readParameters(o, typed, origins))
        return complain(*problem, exitRefused);
    // A signal may have come while the parameter files were read; the program then ends before any
    // run or study is begun.
    if (stopSignal() != 0)
        return signalStatus(stopSignal());
    const bool showProgress = !o.quiet && standardErrorIsTerminal();
    // The folder alone decides between the modes: with --out this is a study, even when no --sweep
    // is given.
    if (o.study.outDir.empty()) {
        o.single.typed = typed;
        o.single.origins = origins;
        o.single.showProgress = showProgress;
        o.single.text = !o.noText;
        o.single.command = command;
        return runSingleMode(o.single);
    }
    StudyRequest &study = o.study;
    // Needs study.outDir, which parsing has already set: with K alone the number of shards is read
    // from the plan in that folder.
    if (std::optional<std::string> problem = parseShard(o.shard, study))
        return complain(*problem, exitRefused);
    study.base = typed;
    study.origins = origins;
    // --threads, --yes and --json serve both modes but are stored in o.single, so a study has to
    // be given copies of them.
    study.threads = o.single.threads;
    study.showProgress = showProgress;
    study.assumeFits = o.single.assumeFits;
    study.printManifest = o.single.asJson;
    study.version = releaseVersion();
    study.command = command;
    return runStudy(study);
}

// The option groups are added in a fixed order, then the arguments are rearranged and parsed, and
// only after that does runMode act on them. Every refusal up to there returns exitRefused with a
// hint at --help, before any data file is read or written.
int run(int argc, char **argv) {
    CLI::App app{"Runs the corral growth calculation of the Tarnwick window without a window:\n"
                 "one run from nine parameters, or a parameter study over a grid of them.",
                 programName};
    describedApp(app);
    Options o;
    std::vector<CLI::Option *> singles;
    addParameterOptions(app, o);
    addRunOptions(app, o, singles);
    addStudyOptions(app, o, singles);

    const std::string tryHelp =
        std::string("\nTry '") + programName + " --help' for more information.";
    std::vector<std::string> extra;
    std::vector<std::string> arguments = readableArguments(argc, argv, extra);
    // Checked before parsing, so arguments after "--" are refused even when --help stands in front
    // of them.
    if (!extra.empty())
        return complain("unexpected argument \"" + extra.front() + "\": " + programName +
                            " takes options only" + tryHelp,
                        exitRefused);
    try {
        app.parse(arguments);
    } catch (const CLI::ParseError &e) {
        // Help and version arrive here as exceptions with exit code 0. app.exit prints their text
        // to standard output, and finishStandardOutput gets its result. Every other parse error is
        // a refused command line.
        if (e.get_exit_code() == 0)
            return finishStandardOutput(programName, app.exit(e));
        return complain(e.what() + tryHelp, exitRefused);
    }
    signalPoint("start");
    if (stopSignal() != 0)
        return signalStatus(stopSignal());
    // The command is copied from argv as typed, with the program's name, not from the reversed and
    // split arguments CLI11 was given.
    return runMode(o, std::vector<std::string>(argv, argv + argc));
}

// Whether the command line may ask for a run that writes data files, seen
// before its options are read: a guess that only decides when the writer
// starts. A refused command line leaves it unused; it ends with the program.
bool mayWriteDataFiles(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        // Words are compared whole, so "--dry-run" counts only when written out in full. For
        // --merge the beginning is enough, which covers both "--merge DIR" and "--merge=DIR".
        const std::string_view word = argv[i];
        for (const std::string_view none : {"--help", "-h", "--version", "--dry-run", "--no-text"})
            if (word == none)
                return false;
        if (word.starts_with("--merge"))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    // Comes first, so that a signal arriving while the options are read is already noticed by the
    // stopSignal checks in run and runMode.
    installStopSignals();
    // The writer starts while the options are read and the run is planned.
    if (mayWriteDataFiles(argc, argv))
        LineWriter::startWriterSoon();
    // A file size limit shows as the failed write it is, told and recorded,
    // not as a death without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    // Keeps this value when run throws for lack of memory, since the assignment in the try block
    // then never happens.
    int status = exitEnvironment;
    try {
        status = run(argc, argv);
    } catch (const std::bad_alloc &) {
        // Outside the sweep, which reports it as the run's failure.
        static const char text[] =
            "tarnwick-run: there is not enough memory to run; free some memory or raise the "
            "limit (ulimit -v)\n";
        // Writes a fixed text straight to the descriptor, because building a message could need
        // the memory that has just run out. The size less 1 leaves off the closing zero byte.
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
    }
    // Reached both after a normal return of run and after the memory message, so the two ways out
    // end the program alike.
    endProgram(status);
}
