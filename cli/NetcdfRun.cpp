#include "cli/NetcdfRun.h"

#include "cli/CommandLineServices.h"
#include "cli/StopSignals.h"
#include "dataset/NetcdfFile.h"
#include "dataset/NetcdfLibrary.h"
#include "dataset/RunArrays.h"
#include "model/InputFields.h"
#include "output/SharedFolderLinks.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <mutex>
#include <optional>
#include <variant>

#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::cli {
namespace {

// The NetCDF and HDF5 libraries keep state of their own for all open files
// and are not safe from several threads at once; a study's runs side by side
// each write a file, so every call into them takes turns.
std::mutex netcdfLibrary;

// Where a run's NetCDF file goes: the name given, or what a link of the
// user's own names; refused (NetcdfFault) when it cannot hold a file, or is
// a link another user put in a shared folder.
std::string netcdfTarget(const std::string &path) {
    if (isForeignSharedSymlink(path))
        throw NetcdfFault("The NetCDF file \"" + path + "\" " + foreignSymlinkReason);
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode))
            throw NetcdfFault(path + ": " + std::strerror(EISDIR));
        const char *what = S_ISFIFO(status.st_mode)   ? "a named pipe (FIFO)"
                           : S_ISSOCK(status.st_mode) ? "a socket"
                                                      : "a device";
        throw NetcdfFault(path + ": is " + std::string(what) +
                          ", not a plain file that can hold the data");
    }
    std::filesystem::path target = path;
    std::error_code error;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(target, error); ++hops) {
        const std::filesystem::path to = std::filesystem::read_symlink(target, error);
        if (error)
            break;
        target = to.is_absolute() ? to : target.parent_path() / to;
    }
    // The library tells a missing folder as "Permission denied".
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    if (::stat(folder.c_str(), &status) != 0)
        throw NetcdfFault(path + ": " + std::strerror(errno));
    if (!S_ISDIR(status.st_mode))
        throw NetcdfFault(path + ": " + std::strerror(ENOTDIR));
    return target.string();
}

// A run's NetCDF file, made, written and closed in turn with the others.
// An earlier file of the name is removed and the file made anew, never
// opened through a link planted there since (the library then fails with
// O_EXCL); a file that failed is closed and removed.
class TakingTurns {
  public:
    TakingTurns(const std::string &path, const RunParameters &p, const FieldTexts &normalised,
                const std::string &history)
        : target_(netcdfTarget(path)), named_(path) {
        const std::lock_guard turn(netcdfLibrary);
        struct stat status {};
        if (::lstat(target_.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::unlink(target_.c_str()) != 0)
            throw NetcdfFault(path + ": cannot be replaced: " + std::strerror(errno));
        named([&] { file_.emplace(target_, p, normalised, true, history); });
    }
    ~TakingTurns() {
        const std::lock_guard turn(netcdfLibrary);
        file_.reset();
        if (failed_)
            ::unlink(target_.c_str());
    }
    TakingTurns(const TakingTurns &) = delete;
    TakingTurns &operator=(const TakingTurns &) = delete;

    void writeOffset(const OffsetArrays &offset) {
        const std::lock_guard turn(netcdfLibrary);
        named([&] { file_->writeOffset(offset); });
    }
    void finish(const RunRecord &record) {
        const std::lock_guard turn(netcdfLibrary);
        named([&] { file_->finish(record); });
    }
    void finishAborted() {
        const std::lock_guard turn(netcdfLibrary);
        named([&] { file_->finishAborted(); });
    }

  private:
    // A failure named by the name the user gave, not the link's target.
    template <class Call> void named(Call call) {
        try {
            call();
        } catch (const NetcdfFault &fault) {
            failed_ = errno != EEXIST;
            std::string text = fault.what();
            if (text.starts_with(target_ + ": "))
                text.replace(0, target_.size(), named_);
            throw NetcdfFault(text);
        }
    }

    std::string target_;
    std::string named_;
    std::optional<NetcdfRunFile> file_;
    bool failed_ = false;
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

    // Beyond the file size limit a write fails with EFBIG, reported, rather
    // than ending the program with a cut file.
    std::signal(SIGXFSZ, SIG_IGN);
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
