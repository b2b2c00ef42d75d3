#include "cli/Study.h"

#include "cli/ChildRun.h"
#include "cli/FieldNames.h"
#include "cli/ProgressBar.h"
#include "cli/SingleRun.h"
#include "cli/StopSignals.h"
#include "cli/StudyGrid.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <variant>

namespace tarnwick::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char *programName = "tarnwick-run";
constexpr const char *resultFile = "result.tsv"; // a finished run's summary row
constexpr const char *partSuffix = ".part";      // a file not yet complete

int complain(const std::string &message, int status) {
    std::cerr << programName << ": " << message << '\n';
    return status;
}

std::string summaryHeader() {
    std::string header = "index\trun";
    for (const FieldName &f : fieldNames)
        header += std::string("\t") + f.name;
    return header + "\ttxtmostprob\ttxtmarea\ttxtm2prob\ttxtm2area\tstatus\ttime";
}

// A text as one field of a tab-separated row.
std::string field(const std::string &text) {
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
    std::string row = std::to_string(index) + "\t" + field(run) + "\t";
    for (const FieldName &f : fieldNames)
        row += field(outcome.normalised.*f.text) + "\t";
    return row;
}

std::string summaryRow(std::size_t index, const std::string &run, const SingleRunOutcome &outcome,
                       double seconds) {
    std::string row = parametersPart(index, run, outcome);
    row.pop_back();
    const ResultTexts &r = outcome.results;
    for (const std::string *text : {&r.txtmostprob, &r.txtmarea, &r.txtm2prob, &r.txtm2area})
        row += "\t" + *text;
    return row + "\t" + statusName(outcome.status) + "\t" + secondsText(seconds);
}

// Writes the whole text under a temporary name, then renames it, so that a
// file of this name is always complete.
bool writeWhole(const fs::path &path, const std::string &text, std::string &reason) {
    const fs::path part = path.string() + partSuffix;
    {
        errno = 0;
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) {
            reason = errno != 0 ? std::strerror(errno) : "cannot be created";
            return false;
        }
        out << text;
        out.flush();
        if (!out) {
            reason = errno != 0 ? std::strerror(errno) : "cannot be written";
            return false;
        }
    }
    std::error_code error;
    fs::rename(part, path, error);
    if (error) {
        reason = error.message();
        return false;
    }
    return true;
}

std::string summaryName(const StudyRequest &study) {
    if (study.shardCount == 1)
        return "summary.tsv";
    return "summary-" + std::to_string(study.shardIndex) + "-of-" +
           std::to_string(study.shardCount) + ".tsv";
}

// The first line of a finished run's result file, if it is there.
std::optional<std::string> finishedRow(const fs::path &runDir) {
    std::ifstream in(runDir / resultFile, std::ios::binary);
    std::string row;
    if (!in || !std::getline(in, row) || row.empty())
        return std::nullopt;
    return row;
}

struct RunSlot {
    std::size_t index = 0;
    std::optional<std::string> row; // the summary row once the run has ended
    RunStatus status = RunStatus::completed;
    std::string message;
};

// One run of the grid into its folder: files under temporary names, renamed
// once complete, the result row last. The run goes in a process of its own
// when runs go side by side, else in this one.
void runOne(const StudyRequest &study, const StudyGrid &grid, int threads, bool sideBySide,
            RunSlot &slot) {
    const std::string name = grid.runName(slot.index);
    const fs::path dir = fs::path(study.outDir) / name;
    if (study.resume) {
        // Kept only when it ran from the same nine texts: the parameters not
        // swept may have changed since.
        std::optional<std::string> row = finishedRow(dir);
        SingleRunOutcome same;
        same.normalised = normalisedFields(grid.fields(slot.index, study.base));
        if (row && row->rfind(parametersPart(slot.index, name, same), 0) == 0) {
            slot.row = std::move(row);
            return;
        }
    }
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) {
        slot.status = RunStatus::failed;
        slot.message = dir.string() + ": " + error.message();
        return;
    }
    fs::remove(dir / resultFile, error);
    const fs::path profile = dir / "profile.dat";
    const fs::path area = dir / "area.dat";
    fs::remove(profile, error);
    fs::remove(area, error);

    SingleRunRequest request;
    request.typed = grid.fields(slot.index, study.base);
    request.profilePath = profile.string() + partSuffix;
    request.areaPath = area.string() + partSuffix;
    request.threads = threads;
    const auto start = std::chrono::steady_clock::now();
    const SingleRunOutcome outcome =
        sideBySide ? runInChildProcess(request, (dir / ".run").string()) : runSingle(request);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    slot.status = outcome.status;
    slot.message =
        outcome.status == RunStatus::refused ? name + ": " + outcome.message : outcome.message;
    if (outcome.status == RunStatus::aborted)
        return; // neither finished nor failed: a resumed study runs it again
    const std::string row = summaryRow(slot.index, name, outcome, seconds);
    slot.row = row;
    if (outcome.status != RunStatus::completed && outcome.status != RunStatus::refused)
        return; // a failure of the machine, not of the run: tried again on resume
    if (outcome.status == RunStatus::completed) {
        fs::rename(request.profilePath, profile, error);
        if (!error)
            fs::rename(request.areaPath, area, error);
        if (error) {
            slot.status = RunStatus::failed;
            slot.message = profile.string() + ": " + error.message();
            return;
        }
    }
    std::string reason;
    if (!writeWhole(dir / resultFile, row + "\n", reason)) {
        slot.status = RunStatus::failed;
        slot.message = (dir / resultFile).string() + ": " + reason;
    }
}

// "summary-K-of-N.tsv" gives K and N.
bool shardOfSummary(const std::string &name, int &k, int &n) {
    const std::string_view prefix = "summary-", middle = "-of-", suffix = ".tsv";
    if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string shard =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const std::size_t at = shard.find(middle);
    if (at == std::string::npos)
        return false;
    const char *end = shard.data() + shard.size();
    return std::from_chars(shard.data(), shard.data() + at, k).ptr == shard.data() + at &&
           std::from_chars(shard.data() + at + middle.size(), end, n).ptr == end && n >= 1 &&
           k >= 0 && k < n;
}

int exitStatus(const std::vector<RunSlot> &slots) {
    if (stopSignal() != 0)
        return 128 + stopSignal();
    bool refused = false;
    for (const RunSlot &slot : slots) {
        if (slot.status == RunStatus::failed)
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

int runStudy(const StudyRequest &study) {
    if (study.outDir.empty())
        return complain("a study needs --out DIR for its runs and summary", 2);
    std::vector<GridAxis> axes;
    for (const std::string &sweep : study.sweeps) {
        auto parsed = parseSweep(sweep);
        if (const auto *problem = std::get_if<std::string>(&parsed))
            return complain(*problem, 2);
        GridAxis axis = std::get<GridAxis>(std::move(parsed));
        for (const GridAxis &earlier : axes)
            if (earlier.field == axis.field)
                return complain(std::string("--sweep: ") + axis.field->name + " is swept twice", 2);
        axes.push_back(std::move(axis));
    }
    const StudyGrid grid(std::move(axes));

    std::error_code error;
    fs::create_directories(study.outDir, error);
    if (error)
        return complain(study.outDir + ": " + error.message(), 1);

    std::vector<RunSlot> slots;
    for (std::size_t i = static_cast<std::size_t>(study.shardIndex); i < grid.size();
         i += static_cast<std::size_t>(study.shardCount))
        slots.push_back(RunSlot{i, std::nullopt, RunStatus::completed, {}});

    // Runs side by side each take one thread; one run at a time may take more.
    const int jobs = std::max(1, std::min<int>(study.jobs, static_cast<int>(slots.size())));
    const int threads = jobs > 1 ? 1 : study.threads;
    std::atomic<std::size_t> next{0};
    std::atomic<int> done{0};
    std::mutex progressMutex;
    ProgressBar bar(study.showProgress, "runs");
    bar.show(0, static_cast<int>(slots.size()));
    const auto work = [&] {
        for (;;) {
            if (stopSignal() != 0)
                return;
            const std::size_t k = next.fetch_add(1);
            if (k >= slots.size())
                return;
            runOne(study, grid, threads, jobs > 1, slots[k]);
            const int finished = ++done;
            const std::lock_guard lock(progressMutex);
            bar.show(finished, static_cast<int>(slots.size()));
        }
    };
    std::vector<std::thread> workers;
    for (int j = 1; j < jobs; ++j)
        workers.emplace_back(work);
    work();
    for (std::thread &worker : workers)
        worker.join();
    bar.finish();

    // Rows in grid order, whatever order the runs ended in.
    std::string summary = summaryHeader() + "\n";
    for (const RunSlot &slot : slots) {
        if (slot.row)
            summary += *slot.row + "\n";
        if (!slot.message.empty())
            complain(slot.message, 0);
    }
    std::string reason;
    const fs::path summaryPath = fs::path(study.outDir) / summaryName(study);
    if (!writeWhole(summaryPath, summary, reason))
        return complain(summaryPath.string() + ": " + reason, 1);
    return exitStatus(slots);
}

int mergeStudies(const std::vector<std::string> &dirs, const std::string &outDir) {
    const std::string header = summaryHeader();
    std::map<std::size_t, std::pair<std::string, fs::path>> rows; // by index: row, its folder
    std::map<int, std::set<int>> shardsSeen;                      // by N: the K found
    for (const std::string &dir : dirs) {
        std::error_code error;
        bool any = false;
        for (const fs::directory_entry &entry : fs::directory_iterator(dir, error)) {
            const std::string name = entry.path().filename().string();
            int k = 0, n = 1;
            if (name != "summary.tsv" && !shardOfSummary(name, k, n))
                continue;
            any = true;
            shardsSeen[n].insert(k);
            std::ifstream in(entry.path(), std::ios::binary);
            std::string line;
            if (!std::getline(in, line) || line != header)
                return complain(entry.path().string() + ":1: not a summary of " + programName, 2);
            for (int number = 2; std::getline(in, line); ++number) {
                std::size_t index = 0;
                const auto parsed = std::from_chars(line.data(), line.data() + line.size(), index);
                if (parsed.ec != std::errc() || parsed.ptr == line.data() + line.size() ||
                    *parsed.ptr != '\t')
                    return complain(entry.path().string() + ":" + std::to_string(number) +
                                        ": the row does not start with its run's index",
                                    2);
                const auto [at, inserted] =
                    rows.emplace(index, std::make_pair(line, fs::path(dir)));
                // The same run in two summaries must agree but for its time.
                const auto withoutTime = [](const std::string &row) {
                    return row.substr(0, row.rfind('\t'));
                };
                if (!inserted && withoutTime(at->second.first) != withoutTime(line))
                    return complain(entry.path().string() + ":" + std::to_string(number) +
                                        ": run " + std::to_string(index) +
                                        " differs from another summary's",
                                    2);
            }
        }
        if (error)
            return complain(dir + ": " + error.message(), 2);
        if (!any)
            return complain(dir + ": holds no summary of a study", 2);
    }
    for (const auto &[n, ks] : shardsSeen)
        for (int k = 0; k < n; ++k)
            if (n > 1 && ks.count(k) == 0)
                return complain("shard " + std::to_string(k) + "/" + std::to_string(n) +
                                    " is missing; merge it as well",
                                2);

    std::error_code error;
    fs::create_directories(outDir, error);
    if (error)
        return complain(outDir + ": " + error.message(), 1);
    std::string summary = header + "\n";
    for (const auto &[index, entry] : rows) {
        const std::string &row = entry.first;
        summary += row + "\n";
        // The run's folder, the second field, joins the others in outDir.
        const std::size_t first = row.find('\t') + 1;
        const std::string run = row.substr(first, row.find('\t', first) - first);
        const fs::path from = entry.second / run;
        const fs::path to = fs::path(outDir) / run;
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
    return 0;
}

} // namespace tarnwick::cli
