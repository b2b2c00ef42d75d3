/*
 * Runs a grid of parameter values as one study, or merges the results of several studies. runStudy
 * parses the sweeps, locks the folder, plans this shard's runs, weighs the disk, lets worker
 * threads call runOne and then writes summary and manifest. A run's result file is written last
 * and so marks it finished; --resume rests on that. mergeStudies reads summaries and manifests
 * back, checks that they fit together and writes one joint summary. Exit statuses are 2 for a
 * refused request or run, 1 for other trouble and 128+N after a signal N.
 */
#include "cli/Study.h"

#include "cli/CommandLineServices.h"
#include "cli/FieldNames.h"
#include "cli/ProgressBar.h"
#include "cli/SingleRun.h"
#include "cli/StopSignals.h"
#include "cli/StudyGrid.h"
#ifdef TARNWICK_WITH_NETCDF
#include "cli/NetcdfRun.h"
#include "cli/StudyNetcdf.h"
#endif
#include "output/ResultFields.h"
#include "output/RunSize.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <variant>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarnwick::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char *programName = "tarnwick-run";
constexpr const char *resultFile = "result.tsv"; // a finished run's summary row
constexpr const char *partSuffix = ".part";      // a file not yet complete

// Returns the status it was given, so a caller can report and leave in one statement; 0 serves for
// messages that end nothing. visibleText keeps control characters in a message from driving the
// terminal.
int complain(const std::string &message, int status) {
    std::cerr << programName << ": " << visibleText(message) << '\n';
    return status;
}

// Plain names with the numbers in full beside the window's four texts.
std::string summaryHeader() {
    // The column order must match summaryRow, and mergeStudies accepts a summary only when its
    // first line equals this text exactly. A column added or renamed therefore makes summaries
    // written before impossible to merge.
    std::string header = "index\trun";
    for (const FieldName &f : fieldNames)
        header += std::string("\t") + f.name;
    for (const ResultFieldFacts &r : resultFields)
        header += std::string("\t") + r.columnName;
    for (const ResultFieldFacts &r : resultFields)
        header += std::string("\t") + r.textName;
    return header + "\tstatus\ttime";
}

// The shortest text that reads back as the same double.
std::string fullNumber(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end.ptr);
}

// A text as one field of a tab-separated row.
std::string field(const std::string &text) {
    // Each tab, CR or LF becomes one blank, since it would shift the columns or split the row:
    // "a\tb" becomes "a b".
    std::string out = text;
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return out;
}

const char *statusName(RunStatus status) {
    switch (status) {
    case RunStatus::completed:
        return "completed";
    case RunStatus::aborted:
        return "aborted";
    case RunStatus::refused:
        return "refused";
    case RunStatus::failed:
        return "failed";
    }
    return "failed";
}

std::string secondsText(double seconds) {
    char buffer[32];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
    return std::string(buffer, end.ptr);
}

// A row's index, run and nine parameter texts, each ended by a tab.
std::string parametersPart(std::size_t index, const std::string &run,
                           const SingleRunOutcome &outcome) {
    // Every cell, the last one too, ends in a tab, because runStudy uses this text as a prefix to
    // match a finished row: without the last tab a final value of 1 would also match 10.
    std::string row = std::to_string(index) + "\t" + field(run) + "\t";
    for (const FieldName &f : fieldNames)
        row += field(outcome.normalised.*f.text) + "\t";
    return row;
}

std::string summaryRow(std::size_t index, const std::string &run, const SingleRunOutcome &outcome,
                       double seconds) {
    std::string row = parametersPart(index, run, outcome);
    row.pop_back();
    const bool completed = outcome.status == RunStatus::completed;
    // A run that did not complete leaves its number cells empty but keeps their tabs, so the row
    // has as many columns as the header and the status stays second from the end, where
    // mergeStudies looks for it.
    for (const double number : resultNumbers(outcome.record.summary.value_or(ResultSummary{})))
        row += "\t" + (completed ? fullNumber(number) : std::string());
    for (const std::string &text : resultTextsInOrder(outcome.record.texts.value_or(ResultTexts{})))
        row += "\t" + text;
    return row + "\t" + statusName(outcome.status) + "\t" + secondsText(seconds);
}

// Writes the whole text under a temporary name of this process, created
// anew (never through a link put there), then renames it, so that a file of
// this name is always complete.
bool writeWhole(const fs::path &path, const std::string &text, std::string &reason) {
    // The temporary name lies in the same folder, since rename replaces a file in one step only
    // within one file system. The process number keeps two processes from using the same name.
    const std::string part = path.string() + "." + std::to_string(getpid()) + partSuffix;
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(part.c_str(), flags, 0644);
    // O_EXCL fails on an existing entry, a link included, so a leftover is unlinked and the open
    // tried once more; a second failure is final.
    if (fd < 0 && errno == EEXIST && ::unlink(part.c_str()) == 0)
        fd = ::open(part.c_str(), flags, 0644); // left by a process of this number before
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t written = ::write(fd, text.data() + at, text.size() - at);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes would otherwise repeat without end, and it sets no errno, hence the
        // fixed text.
        if (written <= 0) {
            reason = written < 0 ? std::strerror(errno) : "cannot be written";
            ::close(fd);
            ::unlink(part.c_str());
            return false;
        }
        at += static_cast<std::size_t>(written);
    }
    // close can report a write error that came late, so it is checked before the new file replaces
    // the old one. When either call fails, a file already under the final name stays as it was.
    if (::close(fd) != 0 || ::rename(part.c_str(), path.c_str()) != 0) {
        reason = std::strerror(errno);
        ::unlink(part.c_str());
        return false;
    }
    return true;
}

// A study's hold on its folder, so that a second one there is refused
// rather than sharing its files; released when the process ends, however.
class FolderLock {
  public:
    explicit FolderLock(const fs::path &file) {
        // The file is created when missing, and only the lock on it counts. It stays behind on
        // release: were it deleted, one process could lock a new file of this name while another
        // still held the old one.
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            reason_ = std::strerror(errno);
            return;
        }
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            reason_ = errno == EWOULDBLOCK ? "another study is running in this folder"
                                           : std::strerror(errno);
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool held() const { return fd_ >= 0; }
    const std::string &reason() const { return reason_; }

  private:
    int fd_ = -1;
    std::string reason_;
};

std::string lockName(int shardIndex, int shardCount) {
    // Built on the manifest's name, so different shards of a grid may run in one folder at once
    // while the same shard may not: shard 2 of 5 locks .study-2-of-5.json.lock. The leading dot
    // keeps it out of mergeStudies' search for names starting with study.
    return "." + manifestName(shardIndex, shardCount) + ".lock";
}

// "2026-12-20T16:05:03Z"
std::string isoTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    const auto two = [](int value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 stand for 2026 and December. two
    // pads to two digits, 5 giving 05.
    return std::to_string(utc.tm_year + 1900) + "-" + two(utc.tm_mon + 1) + "-" + two(utc.tm_mday) +
           "T" + two(utc.tm_hour) + ":" + two(utc.tm_min) + ":" + two(utc.tm_sec) + "Z";
}

std::string hostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

using Json = nlohmann::ordered_json;

// What makes two studies the same study: the grid, the parameters not swept
// and the part of the grid.
Json studyIdentity(const StudyGrid &grid, const FieldTexts &base, int shardIndex, int shardCount) {
    Json axes = Json::array();
    std::set<std::string> swept;
    for (const GridAxis &axis : grid.axes()) {
        axes.push_back({{"parameter", axis.field->name}, {"values", axis.values}});
        swept.insert(axis.field->name);
    }
    Json parameters = Json::object();
    const FieldTexts normalised = normalisedFields(base);
    // A swept parameter has no single value, so its base text is left out; changing that text does
    // not make the study another one.
    for (const FieldName &f : fieldNames)
        if (swept.count(f.name) == 0)
            parameters[f.name] = normalised.*f.text;
    // Jobs, threads and the folder are not part of it, so a study may be resumed with other values
    // of them.
    return {{"grid", axes},
            {"grid_points", grid.size()},
            {"parameters", parameters},
            {"shard", std::to_string(shardIndex) + "/" + std::to_string(shardCount)}};
}

std::string joined(const Json &values) {
    std::string text;
    if (!values.is_array())
        return values.is_string() ? values.get<std::string>() : values.dump();
    for (const Json &value : values)
        text += (text.empty() ? "" : ",") +
                (value.is_string() ? value.get<std::string>() : value.dump());
    return text;
}

// How the study recorded in a manifest differs from this one, in a few
// words; empty when it does not.
std::string identityDifference(const Json &there, const Json &here, bool sameShard) {
    const auto names = [](const Json &axes) {
        Json list = Json::array();
        if (axes.is_array())
            for (const Json &axis : axes)
                list.push_back(axis.value("parameter", ""));
        return list;
    };
    const Json &axesThere = there.contains("grid") ? there["grid"] : Json();
    const Json &axesHere = here["grid"];
    // The names are compared first, and the loop below relies on it: equal lists mean as many axes
    // there as here, so axesThere[a] exists for each a.
    if (names(axesThere) != names(axesHere))
        return "it sweeps " +
               (axesThere.empty() ? std::string("nothing") : joined(names(axesThere))) +
               ", this study " +
               (axesHere.empty() ? std::string("nothing") : joined(names(axesHere)));
    for (std::size_t a = 0; a < axesHere.size(); ++a)
        if (axesThere[a].value("values", Json()) != axesHere[a]["values"])
            return "it sweeps " + axesHere[a]["parameter"].get<std::string>() + " over " +
                   joined(axesThere[a].value("values", Json())) + ", this study over " +
                   joined(axesHere[a]["values"]);
    const Json none;
    const Json &parametersThere = there.contains("parameters") ? there["parameters"] : none;
    for (const auto &[name, value] : here["parameters"].items())
        if (!parametersThere.is_object() || parametersThere.value(name, Json()) != value)
            return "it has " + name + " " + joined(parametersThere.value(name, Json())) +
                   ", this study " + joined(value);
    // runStudy asks for the same shard; mergeStudies does not, as the shards it joins differ here
    // by nature.
    if (sameShard && there.value("shard", "") != here["shard"])
        return "it is shard " + there.value("shard", "?") + ", this one " +
               here["shard"].get<std::string>();
    return {};
}

std::optional<Json> readManifest(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    // With exceptions off, bad text gives a discarded value. It becomes an empty object, so the
    // caller can tell a damaged manifest from an absent one; mergeStudies passes over it because
    // it has no grid.
    Json manifest = Json::parse(in, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object())
        return Json::object();
    return manifest;
}

// The free space where the study's files go: of the folder, or of the
// nearest one above it that exists yet.
std::optional<double> freeBytesIn(fs::path dir) {
    std::error_code error;
    dir = fs::absolute(dir, error);
    // Climbs until a folder exists; the root, whose parent is itself, ends the climb. For
    // /data/a/b with only /data there, the space of /data counts. A dry run needs this, as it does
    // not create the folder.
    while (!dir.empty() && !fs::exists(dir, error) && dir.has_parent_path() &&
           dir.parent_path() != dir)
        dir = dir.parent_path();
    const fs::space_info space = fs::space(dir, error);
    // Unknown space gives no answer rather than 0, so runStudy then leaves the comparison out and
    // goes on.
    if (error)
        return std::nullopt;
    return static_cast<double>(space.available);
}

std::string summaryName(const StudyRequest &study) {
    if (study.shardCount == 1)
        return "summary.tsv";
    return "summary-" + std::to_string(study.shardIndex) + "-of-" +
           std::to_string(study.shardCount) + ".tsv";
}

// The first line of a finished run's result file, if it is there.
std::optional<std::string> finishedRow(const fs::path &runDir) {
    // runOne writes this file after a completed run's data files have their final names, so a
    // first line here means that the run has ended and its files were in place.
    std::ifstream in(runDir / resultFile, std::ios::binary);
    std::string row;
    if (!in || !std::getline(in, row) || row.empty())
        return std::nullopt;
    return row;
}

// One run of this shard. While the workers are busy, a slot is touched only by the one that drew
// its index, so it needs no lock; the slots are read as a whole after the workers have been
// joined.
struct RunSlot {
    std::size_t index = 0;
    std::optional<std::string> row; // the summary row once the run has ended
    RunStatus status = RunStatus::completed;
    std::string message;
    bool kept = false; // finished before, by the study resumed
};

const char *slotStatus(const RunSlot &slot) {
    // No row together with the starting status means that no worker took the slot, as after a stop
    // signal. An aborted run has no row either, but it has its own status.
    if (!slot.row && slot.status == RunStatus::completed)
        return "not run";
    return statusName(slot.status);
}

// A run on this process's own threads, with its NetCDF file when asked for;
// the file's history is the time and the study's command.
SingleRunOutcome runInThisProcess(const SingleRunRequest &request,
                                  const std::vector<std::string> &command) {
#ifdef TARNWICK_WITH_NETCDF
    if (!request.netcdfPath.empty()) {
        std::string history = isoTime(std::chrono::system_clock::now());
        for (const std::string &argument : command)
            history += " " + argument;
        return runToNetcdf(request, request.netcdfPath, true, history);
    }
#else
    (void)command;
#endif
    return runSingle(request);
}

// One run of the grid into its folder: files under temporary names, renamed
// once complete, the result row last. Runs side by side are threads of this
// process sharing its one writer process.
void runOne(const StudyRequest &study, const StudyGrid &grid, int threads, RunSlot &slot) {
    const std::string name = grid.runName(slot.index);
    const fs::path dir = fs::path(study.outDir) / name;
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) {
        slot.status = RunStatus::failed;
        slot.message = dir.string() + ": " + error.message();
        return;
    }
    // The result file goes first. Were the program killed between these removals with it still
    // there, --resume would take the folder for a finished run although its data were gone.
    fs::remove(dir / resultFile, error);
    const fs::path profile = dir / "profile.dat";
    const fs::path area = dir / "area.dat";
    const fs::path netcdf = dir / "run.nc";
    fs::remove(profile, error);
    fs::remove(area, error);
    fs::remove(netcdf, error);

    SingleRunRequest request;
    request.typed = grid.fields(slot.index, study.base);
    // The .part names stay until the run has completed, so a run cut short leaves nothing under
    // the final names.
    request.profilePath = profile.string() + partSuffix;
    request.areaPath = area.string() + partSuffix;
    request.threads = threads;
    // The disk was weighed once for the whole study.
    request.assumeFits = true;
    if (study.netcdfRuns)
        request.netcdfPath = netcdf.string() + partSuffix;
    const auto start = std::chrono::steady_clock::now();
    const SingleRunOutcome outcome = runInThisProcess(request, study.command);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    slot.status = outcome.status;
    slot.message =
        outcome.status == RunStatus::refused ? name + ": " + outcome.message : outcome.message;
    // A parameter the --params file gave, and no sweep, is named by its line there.
    if (outcome.status == RunStatus::refused)
        if (const std::optional<LimitBreach> breach = checkRunLimits(request.typed)) {
            // One index serves the limit's field, origins and fieldNames, which must therefore
            // keep the same order. A swept value came from --sweep and not from the file, so its
            // message stays as it is.
            const auto at = static_cast<std::size_t>(breach->field);
            const bool swept =
                std::any_of(grid.axes().begin(), grid.axes().end(), [&](const GridAxis &axis) {
                    return axis.field->field == breach->field;
                });
            if (!swept && !study.origins[at].empty())
                slot.message = name + ": " + study.origins[at] + ": " + fieldNames[at].name +
                               " \"" + request.typed.*fieldNames[at].text +
                               "\": " + breach->message;
        }
    if (outcome.status == RunStatus::aborted) {
        if (stopSignal() == 0)
            slot.message = name + ": the run was stopped by a signal from outside the study";
        return; // neither finished nor failed: a resumed study runs it again
    }
    const std::string row = summaryRow(slot.index, name, outcome, seconds);
    // Set before the return below, so a failed run has its line in the summary too, though it gets
    // no result file.
    slot.row = row;
    if (outcome.status != RunStatus::completed && outcome.status != RunStatus::refused)
        return; // a failure of the machine, not of the run: tried again on resume
    if (outcome.status == RunStatus::completed) {
        // Each rename runs only if the one before it worked, so the first error is the one
        // reported. No result file is written after an error, and --resume runs this one again.
        fs::rename(request.profilePath, profile, error);
        if (!error)
            fs::rename(request.areaPath, area, error);
        if (!error && !request.netcdfPath.empty())
            fs::rename(request.netcdfPath, netcdf, error);
        if (error) {
            slot.status = RunStatus::failed;
            slot.message = profile.string() + ": " + error.message();
            return;
        }
    }
    std::string reason;
    // Written for a refused run as well, so --resume finds its row instead of trying it again.
    if (!writeWhole(dir / resultFile, row + "\n", reason)) {
        slot.status = RunStatus::failed;
        slot.message = (dir / resultFile).string() + ": " + reason;
    }
}

// "summary-K-of-N.tsv" gives K and N.
bool shardOfSummary(const std::string &name, int &k, int &n) {
    // For summary-2-of-5.tsv the piece between prefix and suffix is 2-of-5, which gives k = 2 and
    // n = 5.
    const std::string_view prefix = "summary-", middle = "-of-", suffix = ".tsv";
    // The length test keeps prefix and suffix from overlapping, which would make the subtraction
    // below wrap round.
    if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string shard =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const std::size_t at = shard.find(middle);
    if (at == std::string::npos)
        return false;
    const char *end = shard.data() + shard.size();
    // Each number must fill its piece to the end, so 2x-of-5 is refused, and k must lie below n.
    return std::from_chars(shard.data(), shard.data() + at, k).ptr == shard.data() + at &&
           std::from_chars(shard.data() + at + middle.size(), end, n).ptr == end && n >= 1 &&
           k >= 0 && k < n;
}

int exitStatus(const std::vector<RunSlot> &slots) {
    // 128+N is the status a shell reports for a program killed by signal N, 130 for SIGINT. It
    // outranks how the runs ended, since the stop may have cut them short.
    if (stopSignal() != 0)
        return 128 + stopSignal();
    bool refused = false;
    // One failed run decides at once; a refusal is only remembered, since a later slot may still
    // have failed.
    for (const RunSlot &slot : slots) {
        // A run stopped by no signal of the study's is lost, not finished.
        if (slot.status == RunStatus::failed || slot.status == RunStatus::aborted)
            return 1;
        refused = refused || slot.status == RunStatus::refused;
    }
    return refused ? 2 : 0;
}

} // namespace

std::optional<std::string> parseShard(const std::string &text, StudyRequest &study) {
    if (text.empty())
        return std::nullopt;
    const std::size_t slash = text.find('/');
    // These starting values fail the range test. from_chars leaves its target alone when it finds
    // no digits or the number overflows, so "/5" keeps k at -1 and "3/" keeps n at 0, and both are
    // refused.
    int k = -1, n = 0;
    const char *end = text.data() + text.size();
    const bool ok =
        slash != std::string::npos &&
        std::from_chars(text.data(), text.data() + slash, k).ptr == text.data() + slash &&
        std::from_chars(text.data() + slash + 1, end, n).ptr == end;
    if (!ok || n < 1 || k < 0 || k >= n)
        return "--shard \"" + text + "\": expected K/N with N at least 1 and K from 0 to N-1";
    study.shardIndex = k;
    study.shardCount = n;
    return std::nullopt;
}

std::string netcdfSummaryName(int shardIndex, int shardCount) {
    if (shardCount == 1)
        return "summary.nc";
    return "summary-" + std::to_string(shardIndex) + "-of-" + std::to_string(shardCount) + ".nc";
}

std::string manifestName(int shardIndex, int shardCount) {
    // A study without shards has the plain name, which mergeStudies also gives its own manifest;
    // shard 2 of 5 gets study-2-of-5.json. Both forms match what mergeStudies looks for: study at
    // the start and .json at the end.
    if (shardCount == 1)
        return "study.json";
    return "study-" + std::to_string(shardIndex) + "-of-" + std::to_string(shardCount) + ".json";
}

namespace {

// The summary's numbers over the grid as NetCDF-4, its history the command
// with the time; true when written.
bool writeNetcdfSummary(const fs::path &path, const std::string &summary, const Json &identity,
                        const std::vector<std::string> &command) {
#ifdef TARNWICK_WITH_NETCDF
    std::string history = isoTime(std::chrono::system_clock::now());
    for (const std::string &argument : command)
        history += " " + argument;
    const std::string problem = writeSummaryNetcdf(path.string(), summary, identity, history);
    if (problem.empty())
        return true;
    complain(problem, 1);
#else
    complain(path.string() + ": this " + std::string(programName) + " writes no NetCDF", 1);
    (void)summary, (void)identity, (void)command;
#endif
    return false;
}

std::string signalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    }
    return "signal " + std::to_string(signal);
}

// The manifest as text; the runs' entries, one a line, are written by hand
// so that a large grid takes no tree of objects.
std::string manifestText(Json head, const std::vector<RunSlot> &slots, const StudyGrid &grid,
                         const std::vector<double> *sizes) {
    // dump(2) ends in a line break and the closing brace. Both are cut off so that the runs can
    // follow as one more member, and the brace is put back at the end. head must hold at least one
    // member, or the comma added below would come first in the object.
    std::string text = head.dump(2);
    text.erase(text.find_last_of('}'));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    text += ",\n  \"runs\": [";
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const RunSlot &slot = slots[i];
        text += (i == 0 ? "\n    " : ",\n    ");
        text += "{\"index\": " + std::to_string(slot.index) +
                ", \"run\": " + Json(grid.runName(slot.index)).dump();
        // With sizes, as in a dry run, each entry gives the planned bytes; without them, how the
        // run ended. sizes runs parallel to slots, one value for each.
        if (sizes != nullptr)
            text += ", \"size_bytes\": " + fullNumber((*sizes)[i]);
        else
            text += std::string(", \"status\": \"") + (slot.kept ? "completed" : slotStatus(slot)) +
                    "\"";
        text += "}";
    }
    return text + (slots.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

} // namespace

int runStudy(const StudyRequest &study) {
    const auto started = std::chrono::system_clock::now();
    std::vector<GridAxis> axes;
    // A double, since the product of many long axes could overflow an integer and slip under the
    // limit.
    double points = 1;
    for (const std::string &sweep : study.sweeps) {
        auto parsed = parseSweep(sweep);
        if (const auto *problem = std::get_if<std::string>(&parsed))
            return complain(*problem, 2);
        GridAxis axis = std::get<GridAxis>(std::move(parsed));
        for (const GridAxis &earlier : axes)
            if (earlier.field == axis.field)
                return complain(std::string("--sweep: ") + axis.field->name + " is swept twice", 2);
        points *= static_cast<double>(axis.values.size());
        axes.push_back(std::move(axis));
    }
    // Refused before a single run is planned, so no memory goes to it.
    if (points > largestGrid)
        return complain("the grid holds " +
                            (points < 1e18 ? std::to_string(static_cast<unsigned long long>(points))
                                           : fullNumber(points)) +
                            " runs; a study holds at most 10000000, so sweep fewer values",
                        2);
    const StudyGrid grid(std::move(axes));
    const Json identity = studyIdentity(grid, study.base, study.shardIndex, study.shardCount);
    const fs::path out(study.outDir);
    const std::string manifestFile = manifestName(study.shardIndex, study.shardCount);
    const fs::path manifestPath = out / manifestFile;

    std::error_code error;
    // Held until runStudy returns. A dry run neither makes the folder nor locks it, so it can look
    // at a folder where a study is running.
    std::optional<FolderLock> lock;
    if (!study.dryRun) {
        fs::create_directories(out, error);
        if (error)
            return complain(study.outDir + ": " + error.message(), 1);
        lock.emplace(out / lockName(study.shardIndex, study.shardCount));
        if (!lock->held())
            return complain(study.outDir + ": " + lock->reason(), 2);
    }
    // A resumed study must be the one the folder holds.
    if (study.resume)
        if (const std::optional<Json> there = readManifest(manifestPath)) {
            // A folder without a manifest is not refused: the runs in it are then judged by their
            // rows alone.
            const std::string difference = identityDifference(*there, identity, true);
            if (!difference.empty())
                return complain("--resume: " + study.outDir + " holds another study: " +
                                    difference + " (" + (out / manifestFile).string() + ")",
                                2);
        }

    // Planning: the runs of this part, those finished before, their sizes.
    std::vector<RunSlot> slots;
    std::vector<double> sizes;
    RunSize total;
    // A shard takes every shardCount-th run: shard 1 of 3 on a grid of 8 gets 1, 4 and 7. No run
    // falls to two shards, and a shard whose index lies beyond a small grid gets none.
    for (std::size_t i = static_cast<std::size_t>(study.shardIndex); i < grid.size();
         i += static_cast<std::size_t>(study.shardCount)) {
        signalPoint("planning");
        // A stop during planning leaves before a run has started and before the manifest is
        // written.
        if (stopSignal() != 0)
            return 128 + stopSignal();
        RunSlot slot{i, std::nullopt, RunStatus::completed, {}, false};
        const FieldTexts fields = grid.fields(i, study.base);
        if (study.resume) {
            // Kept only when it ran from the same nine texts: the parameters
            // not swept may have changed since.
            std::optional<std::string> row = finishedRow(out / grid.runName(i));
            SingleRunOutcome same;
            same.normalised = normalisedFields(fields);
            // The prefix holds the index, the run's name and the nine texts. A row with another
            // value in one of them does not match, and the run is done again after runOne has
            // removed its old files.
            if (row && row->rfind(parametersPart(i, grid.runName(i), same), 0) == 0) {
                slot.row = std::move(row);
                slot.kept = true;
            }
        }
        double bytes = 0;
        // Kept runs have their files on the disk already, and runs beyond the limits are refused
        // before they write, so both add 0 and the totals cover only what is still to be written.
        if (!slot.kept && !checkRunLimits(fields)) {
            const RunSize size = estimateRunSize(readRunParameters(normalisedFields(fields)));
            total.profileFileBytes += size.profileFileBytes;
            total.areaFileBytes += size.areaFileBytes;
            total.profileFileMostBytes += size.profileFileMostBytes;
            total.areaFileMostBytes += size.areaFileMostBytes;
            bytes = size.profileFileBytes + size.areaFileBytes;
        }
        sizes.push_back(bytes);
        slots.push_back(std::move(slot));
    }
    const double needed = total.profileFileBytes + total.areaFileBytes;
    const double most = total.profileFileMostBytes + total.areaFileMostBytes;
    const std::optional<double> available = freeBytesIn(out);
    const std::string sizeWords = "about " + sizeText(needed) + ", at most " + sizeText(most);

    Json head;
    head["program"] = programName;
    head["version"] = study.version;
    head["host"] = hostName();
    head["command"] = study.command;
    // The identity goes to the top level of the manifest, where identityDifference looks for it on
    // --resume and in a merge.
    for (const auto &[key, value] : identity.items())
        head[key] = value;
    head["options"] = {{"jobs", study.jobs},
                       {"threads", study.threads},
                       {"resume", study.resume},
                       {"yes", study.assumeFits},
                       {"out", study.outDir},
                       {"dry_run", study.dryRun},
                       {"netcdf_summary", study.netcdfSummary},
                       {"netcdf_runs", study.netcdfRuns}};
    head["started"] = isoTime(started);

    if (study.dryRun) {
        if (study.printManifest) {
            head["size_bytes"] = needed;
            head["most_bytes"] = most;
            std::cout << manifestText(head, slots, grid, &sizes);
            return 0;
        }
        for (std::size_t i = 0; i < slots.size(); ++i)
            std::cout << slots[i].index << '\t' << grid.runName(slots[i].index) << '\t'
                      << (slots[i].kept ? "finished" : sizeText(sizes[i])) << '\n';
        std::cout << slots.size() << (slots.size() == 1 ? " run" : " runs") << ", data files of "
                  << sizeWords;
        if (available)
            std::cout << "; " << sizeText(*available) << " free in " << study.outDir;
        std::cout << '\n';
        return 0;
    }

    // The disk is weighed once, for every run still to do, since the runs'
    // files stay; a run alone would not see its neighbours' files coming.
    if (available && most > *available && !study.assumeFits)
        return complain("the study's data files need " + sizeWords + ", and " +
                            sizeText(*available) + " is free in " + study.outDir +
                            (needed > *available ? "" : "; they may not fit") +
                            "; --yes runs the study anyway",
                        2);

#ifdef TARNWICK_WITH_NETCDF
    if (study.netcdfRuns)
        if (const std::optional<std::string> why = startNetcdfLibrary())
            return complain(*why, 1);
#endif
    // null and running stand in the manifest while the study is on, and stay there if it is
    // killed. Its grid is already in it, so --resume can check it. Setting the same keys again
    // later keeps their place in the ordered object.
    head["ended"] = nullptr;
    head["status"] = "running";
    std::string reason;
    if (!writeWhole(manifestPath, manifestText(head, {}, grid, nullptr), reason))
        return complain(manifestPath.string() + ": " + reason, 1);

    // Runs side by side each take one thread; one run at a time may take more.
    const int jobs = std::max(1, std::min<int>(study.jobs, static_cast<int>(slots.size())));
    const int threads = jobs > 1 ? 1 : study.threads;
    // Hands out the slots: fetch_add gives each number to one worker only, so no run is done
    // twice. A worker that draws a number past the end leaves.
    std::atomic<std::size_t> next{0};
    std::atomic<int> done{0};
    std::mutex progressMutex;
    ProgressBar bar(study.showProgress, "runs");
    bar.show(0, static_cast<int>(slots.size()));
    const auto work = [&] {
        for (;;) {
            // Looked at before a slot is drawn, so a slot once drawn is also dealt with; those
            // left undrawn show as not run in the manifest.
            if (stopSignal() != 0)
                return;
            const std::size_t k = next.fetch_add(1);
            if (k >= slots.size())
                return;
            if (!slots[k].kept) {
                runOne(study, grid, threads, slots[k]);
                signalPoint("between");
            }
            const int finished = ++done;
            // The workers share one bar, which keeps state about the line it drew, so only one of
            // them may draw at a time.
            const std::lock_guard progressLock(progressMutex);
            bar.show(finished, static_cast<int>(slots.size()));
        }
    };
    {
        // The calling thread is the first worker, hence j from 1: with 4 jobs, 3 threads are
        // started. The block matters, since a jthread joins when destroyed: after it no run is
        // active and the slots can be read without a lock.
        std::vector<std::jthread> workers;
        for (int j = 1; j < jobs; ++j)
            workers.emplace_back(work);
        work();
    } // every run has ended
    bar.finish();

    // Rows in grid order, whatever order the runs ended in.
    std::string summary = summaryHeader() + "\n";
    // Slots without a row, such as those not run or aborted, are left out; a merge then reports
    // them as runs that have no row. The messages come only now, when the bar is gone, and in grid
    // order.
    for (const RunSlot &slot : slots) {
        if (slot.row)
            summary += *slot.row + "\n";
        if (!slot.message.empty())
            complain(slot.message, 0);
    }
    const fs::path summaryPath = out / summaryName(study);
    signalPoint("summary");
    // Taken from the runs first; trouble in writing the summary, the NetCDF file or the manifest
    // replaces it with 1.
    int status = exitStatus(slots);
    if (!writeWhole(summaryPath, summary, reason))
        status = complain(summaryPath.string() + ": " + reason, 1);
    else if (study.netcdfSummary &&
             !writeNetcdfSummary(out / netcdfSummaryName(study.shardIndex, study.shardCount),
                                 summary, identity, study.command))
        status = 1;

    head["ended"] = isoTime(std::chrono::system_clock::now());
    // A stop signal is named whatever the status is; without one, 0 and 2 have their own words and
    // the rest counts as failed.
    head["status"] = stopSignal() != 0 ? "stopped by " + signalName(stopSignal())
                     : status == 0     ? std::string("completed")
                     : status == 2     ? std::string("completed, some runs refused")
                                       : std::string("failed");
    head["exit_status"] = status;
    // Replaces the running manifest as a whole. The exit status inside is the one from before this
    // write; a failure of the write shows only in the value returned.
    const std::string manifest = manifestText(head, slots, grid, nullptr);
    if (!writeWhole(manifestPath, manifest, reason))
        status = complain(manifestPath.string() + ": " + reason, 1);
    if (study.printManifest)
        std::cout << manifest;
    return status;
}

int mergeStudies(const std::vector<std::string> &dirs, const std::string &outDir,
                 bool allowIncomplete,
                 const std::optional<std::vector<std::string>> &netcdfCommand) {
    const std::string header = summaryHeader();
    // Ordered by index, so the merged summary comes out in grid order whatever the order of the
    // folders.
    std::map<std::size_t, std::pair<std::string, fs::path>> rows; // by index: row, its folder
    std::map<int, std::set<int>> shardsSeen;                      // by N: the K found
    std::optional<Json> identity;                                 // of the first manifest
    std::string identityFile;
    for (const std::string &dir : dirs) {
        std::error_code error;
        bool any = false;
        std::vector<fs::path> entries;
        for (const fs::directory_entry &entry : fs::directory_iterator(dir, error))
            entries.push_back(entry.path());
        // The order of a directory listing is unspecified; sorted, the same folders give the same
        // first manifest and the same message each time.
        std::sort(entries.begin(), entries.end());
        for (const fs::path &path : entries) {
            const std::string name = path.filename().string();
            // The values for a plain summary.tsv, for which shardOfSummary is not called: shard 0
            // of 1.
            int k = 0, n = 1;
            // Manifests say which grid a shard is of: one grid only.
            if (name.rfind("study", 0) == 0 && name.size() > 5 &&
                name.compare(name.size() - 5, 5, ".json") == 0) {
                std::optional<Json> manifest = readManifest(path);
                if (!manifest || !manifest->contains("grid"))
                    continue;
                if (!identity) {
                    identity = std::move(manifest);
                    identityFile = path.string();
                } else if (const std::string difference =
                               identityDifference(*manifest, *identity, false);
                           !difference.empty()) {
                    return complain(path.string() + ": a shard of another grid than " +
                                        identityFile + ": " + difference,
                                    2);
                }
                continue;
            }
            if (name != "summary.tsv" && !shardOfSummary(name, k, n))
                continue;
            any = true;
            shardsSeen[n].insert(k);
            std::ifstream in(path, std::ios::binary);
            std::string line;
            if (!std::getline(in, line) || line != header)
                return complain(path.string() + ":1: not a summary of " + programName, 2);
            for (int number = 2; std::getline(in, line); ++number) {
                std::size_t index = 0;
                const auto parsed = std::from_chars(line.data(), line.data() + line.size(), index);
                // The end is tested before the character is read, as a line of digits alone has
                // nothing behind them. An empty line fails here too, having no number.
                if (parsed.ec != std::errc() || parsed.ptr == line.data() + line.size() ||
                    *parsed.ptr != '\t')
                    return complain(path.string() + ":" + std::to_string(number) +
                                        ": the row does not start with its run's index",
                                    2);
                // emplace keeps the row already there, so for a run found twice the first
                // summary's row and folder count.
                const auto [at, inserted] =
                    rows.emplace(index, std::make_pair(line, fs::path(dir)));
                // The same run in two summaries must agree but for its time.
                const auto withoutTime = [](const std::string &row) {
                    return row.substr(0, row.rfind('\t'));
                };
                if (!inserted && withoutTime(at->second.first) != withoutTime(line))
                    return complain(path.string() + ":" + std::to_string(number) + ": run " +
                                        std::to_string(index) + " differs from another summary's",
                                    2);
            }
        }
        if (error)
            return complain(dir + ": " + error.message(), 2);
        if (!any)
            return complain(dir + ": holds no summary of a study", 2);
    }
    // Every N found must have all its K: with 0/3 and 2/3 given, shard 1/3 is missing.
    // --allow-incomplete does not lift this test.
    for (const auto &[n, ks] : shardsSeen)
        for (int k = 0; k < n; ++k)
            if (n > 1 && ks.count(k) == 0)
                return complain("shard " + std::to_string(k) + "/" + std::to_string(n) +
                                    " is missing; merge it as well",
                                2);

    // A merged study that claims runs it does not hold would lie.
    const auto fieldOf = [](const std::string &row, std::size_t number) {
        // Fields count from 0: field 0 is the index and field 1 the run's name, which is also the
        // name of its folder.
        std::size_t start = 0;
        for (std::size_t i = 0; i < number && start != std::string::npos; ++i)
            start = row.find('\t', start) + 1;
        return row.substr(start, row.find('\t', start) - start);
    };
    const auto statusOf = [](const std::string &row) {
        // The status is the field before the last, between the last two tabs; the time stands
        // behind it.
        const std::size_t last = row.rfind('\t');
        const std::size_t before = row.rfind('\t', last - 1);
        return row.substr(before + 1, last - before - 1);
    };
    std::vector<std::string> problems;
    // Runs whose folders are not copied; their rows still go into the merged summary when
    // --allow-incomplete lets the merge go on.
    std::set<std::size_t> lost;
    for (const auto &[index, entry] : rows) {
        const std::string run = fieldOf(entry.first, 1);
        const std::string status = statusOf(entry.first);
        std::error_code error;
        // A refused run counts as finished like a completed one; another status, such as failed,
        // means there is still something to do.
        if (status != "completed" && status != "refused") {
            problems.push_back("run " + std::to_string(index) + " (" + run + ") " + status);
            lost.insert(index);
        } else if (status == "completed" && !fs::exists(entry.second / run / resultFile, error)) {
            problems.push_back("run " + std::to_string(index) + " (" + run +
                               "): " + (entry.second / run).string() + " is missing");
            lost.insert(index);
        }
    }
    if (identity && identity->contains("grid_points") &&
        (*identity)["grid_points"].is_number_unsigned()) {
        const auto size = (*identity)["grid_points"].get<std::size_t>();
        std::size_t missing = 0;
        std::string first;
        // missing counts every gap, but only the first five are listed: with seven gaps the text
        // names five and ends in ", ...". The count goes up only for an index without a row, as &&
        // stops before it otherwise.
        for (std::size_t i = 0; i < size; ++i)
            if (rows.count(i) == 0 && missing++ < 5)
                first += (first.empty() ? "" : ", ") + std::to_string(i);
        if (missing > 0)
            problems.push_back(std::to_string(missing) + " of the grid's " + std::to_string(size) +
                               " runs have no row (" + first + (missing > 5 ? ", ..." : "") + ")");
    }
    if (!problems.empty() && !allowIncomplete) {
        for (std::size_t i = 0; i < problems.size() && i < 10; ++i)
            complain(problems[i], 0);
        return complain("the merge would be incomplete: --resume the shards, or merge with "
                        "--allow-incomplete",
                        1);
    }

    std::error_code error;
    fs::create_directories(outDir, error);
    if (error)
        return complain(outDir + ": " + error.message(), 1);
    // Taken only after the inputs were accepted, so a merge refused for them leaves outDir
    // untouched. The name is that of an unsharded study, so one running in outDir keeps the merge
    // out.
    FolderLock lock(fs::path(outDir) / lockName(0, 1));
    if (!lock.held())
        return complain(outDir + ": " + lock.reason(), 2);
    std::string summary = header + "\n";
    for (const auto &[index, entry] : rows) {
        const std::string &row = entry.first;
        summary += row + "\n";
        if (lost.count(index) != 0)
            continue;
        // The run's folder, the second field, joins the others in outDir.
        const std::string run = fieldOf(row, 1);
        const fs::path from = entry.second / run;
        const fs::path to = fs::path(outDir) / run;
        // A folder is copied only when it exists, comes from elsewhere than outDir and has no
        // namesake there. So outDir may itself be one of the folders merged, and a merge done
        // again does not copy the same runs twice.
        if (fs::exists(from, error) &&
            !fs::equivalent(from.parent_path(), to.parent_path(), error) &&
            !fs::exists(to, error)) {
            fs::copy(from, to, fs::copy_options::recursive, error);
            if (error)
                return complain(to.string() + ": " + error.message(), 1);
        }
    }
    std::string reason;
    const fs::path summaryPath = fs::path(outDir) / "summary.tsv";
    if (!writeWhole(summaryPath, summary, reason))
        return complain(summaryPath.string() + ": " + reason, 1);
    // The manifest of the merge is written even when its NetCDF is not.
    int status = 0;
    // The NetCDF summary needs the study's identity, which only a manifest gives; the text summary
    // is already written and stays.
    if (netcdfCommand && !identity)
        status = complain(outDir + ": the shards hold no manifest naming their grid, so no " +
                              netcdfSummaryName(0, 1),
                          1);
    else if (netcdfCommand && !writeNetcdfSummary(fs::path(outDir) / netcdfSummaryName(0, 1),
                                                  summary, *identity, *netcdfCommand))
        status = 1;
    if (identity) {
        Json head;
        head["program"] = programName;
        head["host"] = hostName();
        head["merged"] = dirs;
        for (const char *key : {"version", "grid", "grid_points", "parameters"})
            if (identity->contains(key))
                head[key] = (*identity)[key];
        // The merged folder counts as an unsharded study, so a later --resume there finds the 0/1
        // that studyIdentity gives for one.
        head["shard"] = "0/1";
        head["ended"] = isoTime(std::chrono::system_clock::now());
        head["status"] = problems.empty() ? "completed" : "incomplete";
        std::string text = head.dump(2);
        text.erase(text.find_last_of('}'));
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        text += ",\n  \"runs_merged\": [";
        bool first = true;
        for (const auto &[index, entry] : rows) {
            text += std::string(first ? "\n    " : ",\n    ") +
                    "{\"index\": " + std::to_string(index) +
                    ", \"run\": " + Json(fieldOf(entry.first, 1)).dump() +
                    ", \"status\": " + Json(statusOf(entry.first)).dump() + "}";
            first = false;
        }
        text += first ? "]\n}\n" : "\n  ]\n}\n";
        if (!writeWhole(fs::path(outDir) / "study.json", text, reason))
            return complain(outDir + "/study.json: " + reason, 1);
    }
    return status;
}

} // namespace tarnwick::cli
