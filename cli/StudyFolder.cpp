/*
 * Decides whether a study may work in its folder and holds the folder while it does. A claim takes
 * the study lock first, shared among shards but exclusive for --replace, then the lock of its own
 * shard, and only then compares the study with the recorded plan or writes a new one. The
 * comparison only reads, so the early check without locks can use it too, while changes to the
 * folder are made under the locks. A merge takes the same study lock exclusively and so never
 * works beside a running shard.
 */
#include "cli/StudyFolder.h"

#include "cli/Complaint.h"
#include "cli/ExitStatus.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace tarnwick::cli {
namespace fs = std::filesystem;

namespace {

const char *const studyLockName = ".study.lock";

// Shard 2 of 5 gets ".study-2-of-5.json.lock". A whole study gets ".study.json.lock", which stays
// distinct from the study lock.
std::string shardLockName(int shardIndex, int shardCount) {
    return "." + manifestName(shardIndex, shardCount) + ".lock";
}

// The result holds no shard index, so all shards of one study build equal plans, which claim
// relies on when it compares. identity must have the three keys copied here. A grid of 10000
// points is still flat, one of 10001 is two-level.
Json planOf(const StudyRequest &study, const Json &identity) {
    Json plan;
    plan["program"] = programName;
    plan["version"] = study.version;
    for (const char *key : {"grid", "grid_points", "parameters"})
        plan[key] = identity[key];
    plan["shards"] = study.shardCount;
    plan["layout"] =
        identity["grid_points"].get<std::size_t>() > largestFlatGrid ? "two-level" : "flat";
    return plan;
}

// Without a numeric "shards", the count is taken from a text such as "2/5", which gives 5. No
// "shard" or no slash counts as 1, and text after the slash that is no number gives 0, which
// plannedShardCount turns down.
int shardsOf(const Json &plan) {
    if (plan.contains("shards") && plan["shards"].is_number_integer())
        return plan["shards"].get<int>();
    const std::string shard = plan.value("shard", "0/1");
    const std::size_t slash = shard.find('/');
    return slash == std::string::npos ? 1 : std::atoi(shard.c_str() + slash + 1);
}

// The plan in the folder; a folder of an earlier program has only manifests.
std::optional<Json> folderPlan(const fs::path &out, const StudyRequest &study) {
    for (const std::string &name :
         {std::string(planFile), manifestName(study.shardIndex, study.shardCount),
          manifestName(0, 1)})
        if (std::optional<Json> plan = readManifest(out / name))
            return plan;
    return std::nullopt;
}

// Written only where none is: of two shards starting at once, one writes it
// and the other reads it.
bool writeNewPlan(const fs::path &out, const Json &plan, std::string &reason) {
    const fs::path part = out / (std::string(planFile) + "." + std::to_string(getpid()) + ".new");
    if (!writeWhole(part, plan.dump(2) + "\n", reason))
        return false;
    // link fails where the plan already exists, whereas rename would replace it. Losing that race
    // counts as success, so true means that a plan is there, not that it is this one; claim reads
    // it back for that reason.
    const bool linked = ::link(part.c_str(), (out / planFile).c_str()) == 0;
    reason = linked || errno == EEXIST ? "" : std::strerror(errno);
    ::unlink(part.c_str());
    return reason.empty();
}

} // namespace

std::optional<Refusal> StudyFolder::claim(const StudyRequest &study, const Json &identity) {
    const fs::path out(study.outDir);
    // Shared, so that the shards of one study run side by side; with --replace exclusive, as the
    // runs of every shard may be deleted.
    studyLock_.emplace(out / studyLockName, study.replace);
    if (!studyLock_->held())
        return Refusal{study.outDir + ": " +
                           (studyLock_->busy() ? study.replace
                                                     ? "a study is running in this folder; "
                                                       "--replace it once it has ended"
                                                     : "a merge is working in this folder"
                                               : studyLock_->reason()),
                       exitRefused};
    // Always exclusive: the shared study lock alone would let the same shard run twice at once.
    shardLock_.emplace(out / shardLockName(study.shardIndex, study.shardCount), true);
    if (!shardLock_->held())
        return Refusal{study.outDir + ": " + shardLock_->reason(), exitRefused};
    std::optional<Refusal> refusal;
    if (const std::optional<Json> plan = folderPlan(out, study)) {
        refusal = checkPlan(study, identity, *plan);
    } else if (std::string reason; !writeNewPlan(out, planOf(study, identity), reason)) {
        refusal = Refusal{(out / planFile).string() + ": " + reason, exitEnvironment};
    } else if (const std::optional<Json> written = readManifest(out / planFile)) {
        // Equal plans do not tell which shard wrote the file, so abandon removes it only once no
        // other shard holds the study lock.
        if (*written == planOf(study, identity))
            wrotePlan_ = (out / planFile).string();
        refusal = checkPlan(study, identity, *written); // another shard's, written first
    }
    // Replaced, the folder is open to the study's other shards again.
    if (!refusal && study.replace)
        studyLock_->share();
    return refusal;
}

namespace {

enum class Verdict { same, grows, replaces, refused };

// How this study stands to the one the folder's plan names; reads only.
Verdict judgePlan(const StudyRequest &study, const Json &identity, const Json &plan,
                  Refusal &refusal) {
    const fs::path out(study.outDir);
    // Version, grid identity and shard count are compared in this order, and the first difference
    // found is the one reported.
    std::string difference = versionDifference(plan, study.version);
    if (difference.empty())
        difference = identityDifference(plan, identity, false);
    if (difference.empty() && shardsOf(plan) != study.shardCount)
        difference = "it is cut into " + std::to_string(shardsOf(plan)) +
                     " shards, this one into " + std::to_string(study.shardCount);
    // A grid that only grows keeps its runs; with one shard alone, so that
    // no other shard of the smaller grid runs beside it.
    if (!difference.empty() && study.resume && study.shardCount == 1 && shardsOf(plan) == 1 &&
        versionDifference(plan, study.version).empty() && onlyAddsValues(plan, identity))
        return Verdict::grows;
    if (!difference.empty()) {
        // Filled in for a replacement as well, so callers must go by the verdict and not by
        // whether refusal has text.
        refusal = {std::string(study.resume ? "--resume: " : "") + study.outDir +
                       " holds another study: " + difference + " (" + (out / planFile).string() +
                       "); start this one in a folder of its own, or --replace that one",
                   exitRefused};
        return study.replace ? Verdict::replaces : Verdict::refused;
    }
    const fs::path manifest = out / manifestName(study.shardIndex, study.shardCount);
    // Only this shard's own manifest counts: shard 1 of 4 may start beside the manifest of shard 0
    // without --resume.
    if (!study.resume && !study.replace && fs::exists(manifest)) {
        const std::optional<Json> there = readManifest(manifest);
        refusal = {study.outDir + " holds this study already (" + manifest.string() + ", " +
                       (there ? there->value("status", "of unknown status") : "") +
                       "); --resume keeps its finished runs, --replace runs it anew",
                   exitRefused};
        return Verdict::refused;
    }
    // Also reached by --replace when the folder holds this very study; replaceStudy is then not
    // called and the old run folders stay.
    return Verdict::same;
}

} // namespace

// Takes no lock and writes nothing, so the answer can be out of date at once; claim judges again
// under the locks. A folder without a plan or manifest is not refused.
std::optional<Refusal> folderRefusal(const StudyRequest &study, const Json &identity) {
    const std::optional<Json> plan = folderPlan(fs::path(study.outDir), study);
    Refusal refusal;
    if (plan && judgePlan(study, identity, *plan, refusal) == Verdict::refused)
        return refusal;
    return std::nullopt;
}

std::optional<Refusal> StudyFolder::checkPlan(const StudyRequest &study, const Json &identity,
                                              const Json &plan) {
    const fs::path out(study.outDir);
    Refusal refusal;
    std::string reason;
    switch (judgePlan(study, identity, plan, refusal)) {
    case Verdict::refused:
        return refusal;
    case Verdict::replaces:
        // This verdict needs study.replace, so claim already holds the study lock exclusively and
        // no other shard is at work while files are deleted.
        return replaceStudy(study, identity, plan);
    case Verdict::grows: {
        // planOf would choose the layout by the new size: a flat grid of 9000 points grown to
        // 12000 would become two-level, and its finished runs would no longer be found.
        Json grown = planOf(study, identity);
        grown["layout"] = plan.value("layout", "flat"); // the runs stay where they are
        // The plan has to be replaced here, so it is renamed into place; writeNewPlan would leave
        // the smaller grid's plan standing.
        if (!writeWhole(out / planFile, grown.dump(2) + "\n", reason))
            return Refusal{(out / planFile).string() + ": " + reason, exitEnvironment};
        return std::nullopt;
    }
    case Verdict::same:
        break;
    }
    // A folder of an earlier program gets the plan of the study it holds.
    if (!fs::exists(out / planFile) && !writeNewPlan(out, planOf(study, identity), reason))
        return Refusal{(out / planFile).string() + ": " + reason, exitEnvironment};
    return std::nullopt;
}

// The former study's runs, summaries and manifests go; then this one's plan.
std::optional<Refusal> StudyFolder::replaceStudy(const StudyRequest &study, const Json &identity,
                                                 const Json &plan) {
    const fs::path out(study.outDir);
    std::error_code error;
    const bool twoLevel = plan.value("layout", "flat") == "two-level";
    // Run folders are found from the recorded grid, so other folders beside them are left alone.
    // If the grid cannot be read from the plan, no run folder is removed.
    if (const std::optional<StudyGrid> grid = recordedGrid(plan))
        for (std::size_t i = 0; i < grid->size(); ++i) {
            const fs::path run = out / runFolder(i, grid->runName(i), twoLevel);
            fs::remove_all(run, error);
            // A part folder goes with the last of its runs, and stays if anything else lies in it.
            if (twoLevel && fs::is_empty(run.parent_path(), error))
                fs::remove(run.parent_path(), error);
        }
    for (const fs::directory_entry &entry : fs::directory_iterator(out, error)) {
        const std::string name = entry.path().filename().string();
        int k = 0, n = 1;
        // This also matches the old study-plan.json, which must go because writeNewPlan keeps a
        // plan that exists. The lock files begin with a dot and so survive: were they unlinked,
        // another process could lock a new file of the same name beside this hold.
        const bool manifest = name.rfind("study", 0) == 0 && name.size() > 5 &&
                              name.compare(name.size() - 5, 5, ".json") == 0;
        const bool netcdf = name.rfind("summary", 0) == 0 && name.size() > 3 &&
                            name.compare(name.size() - 3, 3, ".nc") == 0;
        if (manifest || netcdf || shardOfSummary(name, k, n))
            fs::remove(entry.path(), error);
    }
    std::string reason;
    if (!writeNewPlan(out, planOf(study, identity), reason))
        return Refusal{(out / planFile).string() + ": " + reason, exitEnvironment};
    return std::nullopt;
}

} // namespace tarnwick::cli

namespace tarnwick::cli {

// Takes back the plan noted by claim, for a study that does not go ahead; does nothing if none was
// noted.
void StudyFolder::abandon() {
    if (wrotePlan_.empty())
        return;
    // Not while another shard of the study works by it.
    studyLock_.reset();
    FolderLock alone(fs::path(wrotePlan_).parent_path() / studyLockName, true);
    if (alone.held())
        ::unlink(wrotePlan_.c_str());
}

// The exclusive hold stays with this object after the return, to cover the merge itself. Only the
// grid identity is compared here, not the version or the shard count.
std::optional<Refusal> StudyFolder::claimForMerge(const std::string &outDir, const Json &identity) {
    const fs::path out(outDir);
    studyLock_.emplace(out / studyLockName, true);
    if (!studyLock_->held())
        return Refusal{outDir + ": " +
                           (studyLock_->busy()
                                ? std::string("a study is running in this folder; merge once it "
                                              "has ended")
                                : studyLock_->reason()),
                       exitRefused};
    // Either file may name the study the folder holds. One that cannot be read is passed over, so
    // a new folder is accepted.
    for (const char *name : {planFile, "study.json"}) {
        const std::optional<Json> there = readManifest(out / name);
        if (!there)
            continue;
        const std::string difference = identityDifference(*there, identity, false);
        if (!difference.empty())
            return Refusal{outDir + " holds another study: " + difference + " (" +
                               (out / name).string() + "); merge into a folder of its own",
                           exitRefused};
    }
    return std::nullopt;
}

bool plannedTwoLevel(const std::string &outDir) {
    const std::optional<Json> plan = readManifest(fs::path(outDir) / planFile);
    // No plan, or a plan without a layout, counts as flat.
    return plan && plan->value("layout", "flat") == "two-level";
}

// Reads the plan file alone and does not fall back to manifests. why is set only when there is no
// result.
std::optional<int> plannedShardCount(const std::string &outDir, std::string &why) {
    const fs::path plan = fs::path(outDir) / planFile;
    const std::optional<Json> there = readManifest(plan);
    if (!there || shardsOf(*there) < 1) {
        why = plan.string() + ": " +
              (there ? "names no shard count" : "no such plan: the study has not started") +
              "; give the shard count as --shard K/N";
        return std::nullopt;
    }
    return shardsOf(*there);
}

} // namespace tarnwick::cli
