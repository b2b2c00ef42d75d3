/*
 * Merges the folders of a study's shards into one folder that reads like a single study. Manifests
 * and summaries are gathered first, and the first manifest with a grid becomes the reference the
 * others must match. The gathered rows are then checked for gaps and against the run folders, and
 * what is wrong is collected as problems. Only after that is the output folder made and claimed,
 * the run folders copied, and the summary and manifest written. The gathered rows, keyed by run
 * index, carry the state from step to step.
 */
#include "cli/Complaint.h"
#include "cli/ExitStatus.h"
#include "cli/RunFiles.h"
#include "cli/Study.h"
#include "cli/StudyFiles.h"
#include "cli/StudyFolder.h"
#include "cli/StudyManifest.h"
#include "cli/SummaryRow.h"
#ifdef TARNWICK_WITH_NETCDF
#include "cli/StudyNetcdf.h"
#endif

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <set>

namespace tarnwick::cli {
namespace fs = std::filesystem;

namespace {

struct MergedRow {
    std::string row;
    fs::path dir;        // the shard's folder, which holds the run's folder
    std::string problem; // why the run cannot count as finished
};

// What the shards' folders hold, gathered.
struct Gathered {
    std::map<std::size_t, MergedRow> rows; // by index
    std::map<int, std::set<int>> shards;   // by N: the K found
    std::optional<Json> identity;          // of the first manifest
    std::string identityFile;
    bool twoLevel = false; // the run folders in part-NNNN folders, as the manifest says
};

// The folder's plan, study-plan.json, passes this test as well as the manifests.
bool isManifestName(const std::string &name) {
    return name.rfind("study", 0) == 0 && name.size() > 5 &&
           name.compare(name.size() - 5, 5, ".json") == 0;
}

// Manifests say which grid a shard is of, and which program wrote it.
std::optional<Refusal> readShardManifest(const fs::path &path, const MergeRequest &merge,
                                         Gathered &gathered) {
    std::optional<Json> manifest = readManifest(path);
    // A file that cannot be read or names no grid is passed over here; the merge is refused later
    // if no file named one.
    if (!manifest || !manifest->contains("grid"))
        return std::nullopt;
    // The version is compared before the grid, so shards of mixed versions are refused even when
    // their grids agree.
    if (const std::string difference = versionDifference(*manifest, merge.version);
        !difference.empty())
        return Refusal{path.string() + ": a shard of another version: " + difference +
                           "; run it again with this version (--replace)",
                       exitRefused};
    if (!gathered.identity) {
        gathered.identity = std::move(manifest);
        gathered.identityFile = path.string();
        // A manifest without a layout counts as flat. The layout of the first manifest is used to
        // find the run folders of every shard.
        gathered.twoLevel = gathered.identity->value("layout", "flat") == "two-level";
    } else if (const std::string difference =
                   identityDifference(*manifest, *gathered.identity, false);
               !difference.empty()) {
        return Refusal{path.string() + ": a shard of another grid than " + gathered.identityFile +
                           ": " + difference,
                       exitRefused};
    }
    return std::nullopt;
}

std::optional<Refusal> readSummary(const fs::path &path, const fs::path &dir, Gathered &gathered) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // The header must match exactly, because later steps pick columns by number.
    if (!std::getline(in, line) || line != summaryHeader())
        return Refusal{path.string() + ":1: not a summary of this " + programName, exitRefused};
    for (int number = 2; std::getline(in, line); ++number) {
        std::size_t index = 0;
        const auto parsed = std::from_chars(line.data(), line.data() + line.size(), index);
        const std::string at = path.string() + ":" + std::to_string(number);
        // The end is tested before the character is read. A row starting with 12 and a tab passes;
        // a bare 12, an empty line or a leading letter is refused.
        if (parsed.ec != std::errc() || parsed.ptr == line.data() + line.size() ||
            *parsed.ptr != '\t')
            return Refusal{at + ": the row does not start with its run's index", exitRefused};
        // For a repeated index emplace keeps the first row and its folder; the later row is only
        // compared with it.
        const auto [entry, inserted] = gathered.rows.emplace(index, MergedRow{line, dir, ""});
        // The same run in two summaries must agree but for its time.
        const auto withoutTime = [](const std::string &row) {
            // The time is the last column, so cutting at the last tab removes it.
            return row.substr(0, row.rfind('\t'));
        };
        if (!inserted && withoutTime(entry->second.row) != withoutTime(line))
            return Refusal{at + ": run " + std::to_string(index) +
                               " differs from another summary's",
                           exitRefused};
    }
    return std::nullopt;
}

std::optional<Refusal> gatherDir(const std::string &dir, const MergeRequest &merge,
                                 Gathered &gathered) {
    std::error_code error;
    std::vector<fs::path> entries;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir, error))
        entries.push_back(entry.path());
    if (error)
        return Refusal{dir + ": " + error.message(), exitRefused};
    // Directory order is not specified. Sorting fixes which manifest becomes the reference, which
    // of two equal rows is kept and which fault is reported first.
    std::sort(entries.begin(), entries.end());
    bool any = false;
    for (const fs::path &path : entries) {
        const std::string name = path.filename().string();
        int k = 0, n = 1;
        std::optional<Refusal> refusal;
        if (isManifestName(name))
            refusal = readShardManifest(path, merge, gathered);
        else if (shardOfSummary(name, k, n)) {
            any = true;
            // Shard 2 of 4 is noted as K = 2 under N = 4, for the search for missing shards.
            gathered.shards[n].insert(k);
            refusal = readSummary(path, fs::path(dir), gathered);
        }
        if (refusal)
            return refusal;
    }
    // A folder with manifests but no summary is refused too, since it has no rows to add.
    if (!any)
        return Refusal{dir + ": holds no summary of a study", exitRefused};
    return std::nullopt;
}

// Why each run that claims to be finished is not, checked against its files.
void checkRuns(Gathered &gathered, std::vector<std::string> &problems) {
    for (auto &[index, entry] : gathered.rows) {
        const std::string run = rowField(entry.row, 1);
        const std::string status = rowStatus(entry.row);
        const std::string name = "run " + std::to_string(index) + " (" + run + ")";
        const fs::path dir = entry.dir / runFolder(index, run, gathered.twoLevel);
        // A refused run counts as settled and its files are not checked. Any other status but
        // completed becomes the row's problem, which later marks the run as failed.
        if (status != "completed" && status != "refused") {
            entry.problem = status;
            problems.push_back(name + " " + status);
        } else if (status == "completed") {
            // The row's word is not enough for a completed run: its folder must be readable and
            // its files must agree with what it recorded.
            const std::optional<FinishedRun> finished = readFinishedRun(dir);
            entry.problem = !finished ? dir.string() + " is missing"
                                      : dir.string() + ": " + filesDifference(dir, *finished);
            // The text was put together before it was known whether filesDifference found
            // anything. If only the folder and colon are there, the files agree and the problem is
            // cleared.
            if (finished && entry.problem == dir.string() + ": ")
                entry.problem.clear();
            if (!entry.problem.empty())
                problems.push_back(name + ": " + entry.problem);
        }
    }
}

// Missing shards are put into problems before missing rows, and mergeStudies relies on that when
// it looks at the first entry.
void checkCoverage(const Gathered &gathered, std::vector<std::string> &problems) {
    // If 0, 1 and 3 were found under N = 4, this reports 2/4. An unsplit study, N = 1, has no
    // shards to miss.
    for (const auto &[n, ks] : gathered.shards)
        for (int k = 0; k < n; ++k)
            if (n > 1 && ks.count(k) == 0)
                problems.push_back("shard " + std::to_string(k) + "/" + std::to_string(n) +
                                   " is missing; merge it as well");
    // Without a usable size of the grid the search for missing rows is left out.
    if (!gathered.identity || !gathered.identity->contains("grid_points") ||
        !(*gathered.identity)["grid_points"].is_number_unsigned())
        return;
    const auto size = (*gathered.identity)["grid_points"].get<std::size_t>();
    std::size_t missing = 0;
    std::string first;
    // Every missing row is counted but only the first five are named. With 8 runs and no rows for
    // 2 and 5, the text is "2 of the grid's 8 runs have no row (2, 5)".
    for (std::size_t i = 0; i < size; ++i)
        if (gathered.rows.count(i) == 0 && missing++ < 5)
            first += (first.empty() ? "" : ", ") + std::to_string(i);
    if (missing > 0)
        problems.push_back(std::to_string(missing) + " of the grid's " + std::to_string(size) +
                           " runs have no row (" + first + (missing > 5 ? ", ..." : "") + ")");
}

// The run folders join the others in outDir; the summary's rows in order.
std::optional<Refusal> copyRuns(const Gathered &gathered, const std::string &outDir,
                                std::string &summary) {
    summary = summaryHeader() + "\n";
    // The map is ordered by index, so the merged summary is too, whatever order the shards came
    // in.
    for (const auto &[index, entry] : gathered.rows) {
        // A run with a problem keeps its row, rewritten as failed with the reason, but its folder
        // is not copied.
        if (!entry.problem.empty()) {
            summary += withStatus(entry.row, "failed", entry.problem) + "\n";
            continue;
        }
        summary += entry.row + "\n";
        const std::string run = rowField(entry.row, 1);
        const std::string folder = runFolder(index, run, gathered.twoLevel);
        const fs::path from = entry.dir / folder;
        const fs::path to = fs::path(outDir) / folder;
        std::error_code error;
        // The parent must exist before the test below, which compares parents because the run's
        // own folder may not be there yet.
        fs::create_directories(to.parent_path(), error);
        // Nothing is copied when the run left no folder, when outDir is itself the shard's folder,
        // or when outDir already has this run's folder, which stays as it is.
        if (fs::exists(from, error) &&
            !fs::equivalent(from.parent_path(), to.parent_path(), error) &&
            !fs::exists(to, error)) {
            fs::copy(from, to, fs::copy_options::recursive, error);
            if (error)
                return Refusal{to.string() + ": " + error.message(), exitEnvironment};
        }
    }
    return std::nullopt;
}

Json mergedHead(const MergeRequest &merge, const Json &identity, const std::string &started) {
    Json head;
    head["program"] = programName;
    head["version"] = merge.version;
    head["host"] = hostName();
    head["command"] = merge.command;
    // A key the reference manifest lacks is written as null, so the merged manifest has the same
    // keys either way.
    for (const char *key : {"grid", "grid_points", "parameters"})
        head[key] = identity.contains(key) ? identity[key] : Json();
    // The result stands for the whole grid, whatever parts it was merged from.
    head["shard"] = "0/1";
    // The copied run folders keep the layout of the shards, so a reader needs it to find them.
    head["layout"] = identity.value("layout", "flat");
    // Jobs and threads are null because a merge runs nothing itself.
    head["options"] = {{"jobs", nullptr},
                       {"threads", nullptr},
                       {"resume", false},
                       {"replace", false},
                       {"yes", false},
                       {"out", merge.outDir},
                       {"dry_run", false},
                       {"netcdf_summary", merge.netcdfSummary},
                       {"netcdf_runs", false},
                       {"merge", merge.dirs},
                       {"allow_incomplete", merge.allowIncomplete}};
    head["started"] = started;
    return head;
}

std::vector<ManifestRun> mergedRuns(const Gathered &gathered) {
    std::vector<ManifestRun> runs;
    for (const auto &[index, entry] : gathered.rows) {
        const bool lost = !entry.problem.empty();
        // A size of -1 leaves size_bytes out of the entry. A run with a problem is given as failed
        // with that problem, as in the merged summary.
        runs.push_back({index, rowField(entry.row, 1), lost ? "failed" : rowStatus(entry.row), -1,
                        lost ? entry.problem : rowField(entry.row, 19)});
    }
    return runs;
}

// The summary comes first, and if it cannot be written the merge ends there. A NetCDF failure does
// not end it: study.json is still written, last, and records that failure. The identity must be
// set, as it is read without a test.
int writeMerged(const MergeRequest &merge, const Gathered &gathered, const std::string &summary,
                const std::vector<std::string> &problems, const std::string &started) {
    std::string reason;
    const fs::path out(merge.outDir);
    if (!writeWhole(out / "summary.tsv", summary, reason))
        return complain((out / "summary.tsv").string() + ": " + reason, exitEnvironment);
    int status = exitSuccess;
    std::string why;
#ifdef TARNWICK_WITH_NETCDF
    if (merge.netcdfSummary)
        why = writeSummaryNetcdf((out / netcdfSummaryName(0, 1)).string(), summary,
                                 *gathered.identity, historyLine(merge.command));
#else
    // Asking for a NetCDF summary that this build cannot write counts as a failure, so the missing
    // file shows in the exit status.
    if (merge.netcdfSummary)
        why = (out / netcdfSummaryName(0, 1)).string() + ": this " + programName +
              " writes no NetCDF";
#endif
    if (!why.empty())
        status = complain(why, exitEnvironment);
    Json head = mergedHead(merge, *gathered.identity, started);
    head["ended"] = isoTime(std::chrono::system_clock::now());
    // A failed write outranks gaps in the data. With three problems and no failed write the status
    // is "incomplete", the reason starts "3 problems, the first:", and the exit status is still
    // success.
    head["status"] = status != exitSuccess ? "failed"
                     : problems.empty()    ? "completed"
                                           : "incomplete";
    head["reason"] = !why.empty()       ? why
                     : problems.empty() ? std::string()
                                        : std::to_string(problems.size()) +
                                              " problems, the first: " + problems.front();
    head["exit_status"] = status;
    if (!writeWhole(out / "study.json", manifestText(head, mergedRuns(gathered)), reason, true))
        return complain((out / "study.json").string() + ": " + reason, exitEnvironment);
    return status;
}

} // namespace

int mergeStudies(const MergeRequest &merge) {
    const std::string started = isoTime(std::chrono::system_clock::now());
    Gathered gathered;
    for (const std::string &dir : merge.dirs)
        if (const std::optional<Refusal> refusal = gatherDir(dir, merge, gathered))
            return complain(refusal->message, refusal->status);
    // The later steps read the identity without testing it, so a merge without one must stop here.
    if (!gathered.identity)
        return complain(merge.dirs.front() + ": the shards hold no manifest naming their grid",
                        exitRefused);
    std::vector<std::string> problems;
    checkCoverage(gathered, problems);
    // Only checkCoverage has run so far, so a missing shard, if there is one, is the first entry.
    // Stopping now spares reading the files of every run and names the real cause instead of its
    // many missing rows.
    const bool shardMissing = !problems.empty() && problems.front().rfind("shard ", 0) == 0;
    if (shardMissing && !merge.allowIncomplete)
        return complain(problems.front(), exitRefused);
    checkRuns(gathered, problems);
    if (!problems.empty() && !merge.allowIncomplete) {
        // At most ten problems are shown, so a large grid does not flood the output.
        for (std::size_t i = 0; i < problems.size() && i < 10; ++i)
            complain(problems[i], 0);
        return complain("the merge would be incomplete: --resume the shards, or merge with "
                        "--allow-incomplete",
                        exitEnvironment);
    }
    // The folder is made only after the checks, so a merge refused by them leaves no empty folder
    // behind.
    std::error_code error;
    fs::create_directories(merge.outDir, error);
    if (error)
        return complain(merge.outDir + ": " + error.message(), exitEnvironment);
    // This object keeps its hold on the folder until the function returns, so it must live through
    // both the copying and the writing.
    StudyFolder folder;
    if (const std::optional<Refusal> refusal =
            folder.claimForMerge(merge.outDir, *gathered.identity))
        return complain(refusal->message, refusal->status);
    std::string summary;
    if (const std::optional<Refusal> refusal = copyRuns(gathered, merge.outDir, summary))
        return complain(refusal->message, refusal->status);
    return writeMerged(merge, gathered, summary, problems, started);
}

} // namespace tarnwick::cli
