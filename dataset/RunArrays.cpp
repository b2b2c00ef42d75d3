#include "dataset/RunArrays.h"

#include "common/Conversions.h"
#include "model/GrowthTables.h"
#include "model/InputFields.h"
#include "model/RunLimits.h"
#include "model/StartUpFields.h"
#include "output/Calculation.h"
#include "output/DataFileReader.h"
#include "output/ParallelSweep.h"
#include "output/PlatformServices.h"
#include "output/RunDataFiles.h"
#include "output/RunSize.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <variant>

namespace tarnwick {
namespace {

// The save dialog answers with the names given; a file the writer reports it
// cannot use ends the run at its next question instead of asking for ever.
class GivenFileServices : public PlatformServices {
  public:
    GivenFileServices(std::string profilePath, std::string areaPath, bool assumeFits)
        : profilePath_(std::move(profilePath)), areaPath_(std::move(areaPath)),
          assumeFits_(assumeFits) {}
    void showMessage(const std::string &text) override { reported_ = text; }
    // A refusal after a question the caller did not answer ahead tells the
    // question's sizes, and how to go ahead.
    std::string refusal(const std::string &message) const {
        if (asked_.empty())
            return message;
        return message + " " + asked_ +
               " To write them anyway, pass yes=True (tarnwick-run: --yes).";
    }
    // Files that may not fit the disk are written when the caller said so.
    bool askYesNo(const std::string &question) override {
        if (!assumeFits_)
            asked_ = question.substr(0, question.find("\n\n"));
        return assumeFits_;
    }
    std::string showSaveDialog(DataFile file, const std::string &, const std::string &) override {
        if (!reported_.empty())
            throw DataFileFault{reported_};
        return file == DataFile::profile ? profilePath_ : areaPath_;
    }
    void setBusyPointer(bool) override {}
    CalendarDate today() override {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    }

  private:
    std::string profilePath_;
    std::string areaPath_;
    std::string reported_;
    bool assumeFits_;
    std::string asked_;
};

// Takes what the files keep of one offset from the sweep's hooks.
class OffsetCollector : public SweepObserver {
  public:
    OffsetCollector(const RunParameters &p, const RunSelection &s, bool keepRadius,
                    bool buildSection, OffsetArrays &out)
        : s_(s), keepRadius_(keepRadius), out_(out),
          columnOfStep_(static_cast<std::size_t>(p.stepCount) + 1, -1),
          rowOfDirection_(directionCount + 1, -1) {
        for (std::size_t c = 0; c < s.steps.size(); ++c)
            columnOfStep_[static_cast<std::size_t>(s.steps[c])] = static_cast<int>(c);
        for (std::size_t r = 0; r < s.directions.size(); ++r)
            rowOfDirection_[static_cast<std::size_t>(s.directions[r])] = static_cast<int>(r);
        out.columnTimes.assign(s.columnCount(), 0.0f);
        out.rowTheta.assign(s.rowCount(), 0.0f);
        out.stepTimes.assign(static_cast<std::size_t>(p.stepCount), 0.0f);
        out.totalArea.assign(static_cast<std::size_t>(p.stepCount), 0.0);
        if (keepRadius)
            out.radius.assign(s.rowCount() * s.columnCount(),
                              std::numeric_limits<double>::quiet_NaN());
        if (buildSection)
            out.section.emplace(p);
    }

    void stepStarted(int step, float currentTime) override {
        column_ = columnOfStep_[static_cast<std::size_t>(step)];
        if (column_ >= 0)
            out_.columnTimes[static_cast<std::size_t>(column_)] = currentTime;
        out_.stepTimes[static_cast<std::size_t>(step - 1)] = currentTime;
        if (out_.section)
            out_.section->stepStarted(step, currentTime);
    }
    void directionDone(int step, std::int16_t thetaIndex, float theta,
                       double aggregateRadius) override {
        if (out_.section)
            out_.section->directionDone(step, thetaIndex, theta, aggregateRadius);
        const int row = rowOfDirection_[static_cast<std::size_t>(thetaIndex)];
        if (row < 0 || column_ < 0)
            return;
        const auto r = static_cast<std::size_t>(row);
        if (step == 1)
            out_.rowTheta[r] = theta;
        if (keepRadius_ && (step == 1 || s_.grownRow[r]))
            out_.radius[r * s_.columnCount() + static_cast<std::size_t>(column_)] = aggregateRadius;
    }
    void stepDone(int step, float, double totalArea) override {
        out_.totalArea[static_cast<std::size_t>(step - 1)] = totalArea;
    }

  private:
    const RunSelection &s_;
    bool keepRadius_;
    OffsetArrays &out_;
    std::vector<int> columnOfStep_;
    std::vector<int> rowOfDirection_;
    int column_ = -1;
};

// The data files' stage: writes the offsets' sections in order on a thread
// of its own, so that a stopped run never waits for the disk. The run hands
// it offsets; a completed run waits for them all, an aborted one leaves the
// stage to finish the offset it is writing, mark the first one not written
// and close the file, as the window leaves an aborted run's file.
class FileStage {
  public:
    FileStage(const RunParameters &p, const std::string &profilePath, const std::string &areaPath,
              bool assumeFits)
        : p_(p), services_(profilePath, areaPath, assumeFits), files_(services_) {
        files_.openProfileFile(p);
        if (files_.failed())
            throw DataFileFault{services_.refusal(files_.failureMessage())};
    }

    static void start(const std::shared_ptr<FileStage> &stage) {
        stage->thread_ = std::thread([stage] { stage->work(); });
    }

    void push(std::unique_ptr<OffsetArrays> offset) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(offset));
        changed_.notify_all();
    }

    // A failed write, or empty.
    std::string failure() {
        std::lock_guard lock(mutex_);
        return failure_;
    }

    // After every offset was pushed: waits for them, writes AreaFile.
    void finishCompleted() {
        end(Ending::completed);
        thread_.join();
        if (std::string why = failure(); !why.empty())
            throw DataFileFault{why};
        files_.closeProfileFile();
        files_.writeAreaFile(p_);
        if (files_.failed())
            throw DataFileFault{files_.failureMessage()};
    }

    // Returns at once; the stage finishes in the background.
    static void finishAborted(const std::shared_ptr<FileStage> &stage) {
        stage->end(Ending::aborted);
        std::lock_guard lock(backgroundMutex());
        background().push_back(std::move(stage->thread_));
    }

    // After a failure: the stage stops where it is.
    void finishFailed() {
        end(Ending::failed);
        thread_.join();
    }

    // Runs work that need not be waited for, as a stage finishing.
    static void inBackground(std::function<void()> work) {
        std::lock_guard lock(backgroundMutex());
        background().emplace_back(std::move(work));
    }

    // Waits for the stages finishing in the background.
    static void awaitBackground() {
        std::vector<std::thread> stages;
        {
            std::lock_guard lock(backgroundMutex());
            stages.swap(background());
        }
        for (std::thread &stage : stages)
            stage.join();
    }

  private:
    enum class Ending { none, completed, aborted, failed };

    void end(Ending ending) {
        std::lock_guard lock(mutex_);
        ending_ = ending;
        changed_.notify_all();
    }

    void work() {
        std::int16_t next = 0; // the first offset not written
        for (;;) {
            std::unique_ptr<OffsetArrays> offset;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !queue_.empty() || ending_ != Ending::none; });
                if (ending_ == Ending::failed || ending_ == Ending::aborted || queue_.empty())
                    break;
                offset = std::move(queue_.front());
                queue_.pop_front();
            }
            files_.writeGrownOffset(offset->xoffset, offset->stepTimes, offset->totalArea,
                                    *offset->section);
            if (files_.failed()) {
                std::lock_guard lock(mutex_);
                failure_ = files_.failureMessage();
                return;
            }
            next = static_cast<std::int16_t>(offset->xoffset + 1);
        }
        std::lock_guard lock(mutex_);
        if (ending_ == Ending::aborted) {
            files_.writeUnwrittenOffset(next);
            files_.closeProfileFile(RunDataFiles::Closing::inBackground);
        }
    }

    // Never destroyed: the program may end while a stage still writes.
    static std::vector<std::thread> &background() {
        static auto *stages = new std::vector<std::thread>;
        return *stages;
    }
    static std::mutex &backgroundMutex() {
        static auto *mutex = new std::mutex;
        return *mutex;
    }

    RunParameters p_;
    GivenFileServices services_;
    RunDataFiles files_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<OffsetArrays>> queue_;
    Ending ending_ = Ending::none;
    std::string failure_;
};

} // namespace

void awaitDataFiles() {
    FileStage::awaitBackground();
}

RunSelection runSelection(const RunParameters &p) {
    RunSelection s;
    for (int step = 1; step <= p.stepCount; ++step) {
        const bool saved = isSavedStep(step, p.saveTime);
        if (step == 1 || saved) {
            s.steps.push_back(step);
            s.areaSaved.push_back(saved);
        }
    }
    for (std::int16_t i = 1; i <= directionCount; ++i)
        if (isWrittenDirection(i, p.saveTheta, p.savethetaValue)) {
            s.directions.push_back(i);
            s.grownRow.push_back(isSavedDirection(i, p.saveTheta));
        }
    return s;
}

MemoryRunResult runInMemory(const RunParameters &p, const MemoryRun &run) {
    const RunSelection selection = runSelection(p);
    const bool withFiles = !run.profilePath.empty();
    const int threads = std::max(1, run.threads);
    // Offsets grown ahead of the one handed over next: twice the threads,
    // fewer when their arrays and sections would pass a quarter gigabyte,
    // never fewer than the threads.
    double offsetBytes = static_cast<double>(p.stepCount) * 12;
    if (run.keepRadius)
        offsetBytes += static_cast<double>(selection.rowCount() * selection.columnCount()) * 8;
    if (withFiles)
        offsetBytes += estimateRunSize(p).profileFileBytes / std::max(1, p.offsetCount);
    constexpr double inFlightBytes = 256.0 * 1024 * 1024;
    const int window = std::max(
        threads, static_cast<int>(std::min<double>(2.0 * threads, inFlightBytes / offsetBytes)));

    std::shared_ptr<FileStage> files;
    if (withFiles) {
        FileStage::awaitBackground(); // a stopped run's files may still be written
        files = std::make_shared<FileStage>(p, run.profilePath, run.areaPath, run.assumeFits);
        FileStage::start(files);
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, std::unique_ptr<OffsetArrays>> grown; // by offset index
    int nextToTake = 0;
    int nextToHand = 0;
    int workersLeft = threads;
    std::atomic<bool> stop{false};
    // Offsets grown or begun but not handed over when the run stops.
    std::vector<std::unique_ptr<OffsetArrays>> leftovers;

    std::exception_ptr workerFault; // the first, say memory running out
    const auto grow = [&] {
        for (;;) {
            int index = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] {
                    return stop.load() || nextToTake >= p.offsetCount ||
                           nextToTake - nextToHand < window;
                });
                if (stop.load() || nextToTake >= p.offsetCount)
                    break;
                index = nextToTake++;
            }
            auto arrays = std::make_unique<OffsetArrays>();
            arrays->xoffset = static_cast<std::int16_t>(index);
            OffsetGrowthTables tables(p);
            OffsetCollector collector(p, selection, run.keepRadius, withFiles, *arrays);
            if (!growOffset(p, arrays->xoffset, tables, collector, stop)) {
                std::lock_guard lock(mutex);
                leftovers.push_back(std::move(arrays));
                break;
            }
            if (arrays->section)
                arrays->section->buildRows();
            std::lock_guard lock(mutex);
            grown.emplace(index, std::move(arrays));
            changed.notify_all();
        }
    };
    const auto work = [&] {
        try {
            grow();
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!workerFault)
                workerFault = std::current_exception();
            stop.store(true);
        }
        std::lock_guard lock(mutex);
        --workersLeft;
        changed.notify_all();
    };

    MemoryRunResult result;
    std::vector<double> finalArea(static_cast<std::size_t>(p.offsetCount), 0.0);
    std::vector<std::thread> workers;
    std::exception_ptr fault;
    try {
        for (int i = 0; i < threads; ++i)
            workers.emplace_back(work);
        while (nextToHand < p.offsetCount) {
            std::unique_ptr<OffsetArrays> next;
            {
                std::unique_lock lock(mutex);
                changed.wait_for(lock, std::chrono::milliseconds(4),
                                 [&] { return grown.count(nextToHand) != 0 || workersLeft == 0; });
                if (auto found = grown.find(nextToHand); found != grown.end()) {
                    next = std::move(found->second);
                    grown.erase(found);
                } else if (workersLeft == 0) {
                    break;
                }
            }
            if (next) {
                finalArea[static_cast<std::size_t>(nextToHand)] = next->finalArea();
                if (run.offsetReady)
                    run.offsetReady(*next);
                if (files)
                    files->push(std::move(next));
                std::lock_guard lock(mutex);
                ++nextToHand;
                changed.notify_all();
            }
            if (files)
                if (std::string why = files->failure(); !why.empty())
                    throw DataFileFault{why};
            if (run.poll && run.poll())
                break;
        }
    } catch (...) {
        fault = std::current_exception();
    }
    stop.store(true);
    {
        std::lock_guard lock(mutex);
        changed.notify_all();
    }
    for (std::thread &worker : workers)
        worker.join();
    if (!fault)
        fault = workerFault;
    // Giving back a stopped run's sections, some hundred megabytes, takes
    // longer than the stop may.
    for (auto &[index, arrays] : grown)
        leftovers.push_back(std::move(arrays));
    if (!leftovers.empty())
        FileStage::inBackground([spare = std::make_shared<decltype(leftovers)>(
                                     std::move(leftovers))] { spare->clear(); });
    if (fault) {
        if (files)
            files->finishFailed();
        std::rethrow_exception(fault);
    }

    const bool completed = nextToHand == p.offsetCount;
    if (files && completed)
        files->finishCompleted();
    else if (files)
        FileStage::finishAborted(files);
    result.outcome = completed ? SweepOutcome::completed : SweepOutcome::aborted;
    if (!completed)
        finalArea.resize(static_cast<std::size_t>(nextToHand));
    result.record = recordOfRun(p, result.outcome, nextToHand, std::move(finalArea));
    return result;
}

std::vector<FieldInfo> fieldTable() {
    const FieldTexts startUp = startUpFields();
    std::vector<FieldInfo> table;
    for (const InputFieldFacts &e : inputFields)
        table.push_back({e.name, fieldLabel(e.field), startUp.*e.text, fieldLimits(e.field),
                         e.quantity, e.unit});
    return table;
}

JudgedFields judgeFields(const std::vector<std::string> &typed) {
    FieldTexts fields;
    for (std::size_t i = 0; i < inputFields.size() && i < typed.size(); ++i)
        fields.*inputFields[i].text = typed[i];
    JudgedFields judged;
    if (std::optional<LimitBreach> breach = checkRunLimits(fields)) {
        judged.refusal = breach->message;
        judged.refusedField = static_cast<std::size_t>(breach->field);
    }
    judged.normalised = normalisedFields(fields);
    for (const InputFieldFacts &e : inputFields) {
        judged.normalisedTexts.push_back(judged.normalised.*e.text);
        judged.values.push_back(toNumber(judged.normalised.*e.text));
    }
    return judged;
}

RunParameters parametersOf(const FieldTexts &normalised) {
    return readRunParameters(normalised);
}

int defaultThreads() {
    return sweepThreads();
}

double arraysBytes(const RunParameters &p, bool keepRadius) {
    const RunSelection s = runSelection(p);
    const double cells = static_cast<double>(s.columnCount()) * p.offsetCount;
    // The caller's arrays of area and, when kept, radius; the offsets in flight.
    double bytes = cells * 8;
    if (keepRadius)
        bytes += cells * static_cast<double>(s.rowCount()) * 8;
    return bytes;
}

MemoryAdmission admitMemoryRun(const FieldTexts &normalised, int threads, bool keepRadius) {
    MemoryAdmission admission;
    const std::variant<RunPlan, RunRefusal> plan =
        planRun(normalised, thisMachine(threads),
                [keepRadius](const RunParameters &p) { return arraysBytes(p, keepRadius); });
    if (const RunRefusal *refusal = std::get_if<RunRefusal>(&plan)) {
        admission.refusal = refusal->message;
        if (keepRadius && refusal->reason == RunRefusal::Reason::memory)
            admission.radiusBytes = arraysBytes(parametersOf(normalised), true) -
                                    arraysBytes(parametersOf(normalised), false);
        return admission;
    }
    admission.threads = std::get<RunPlan>(plan).threads;
    return admission;
}

const VariableInfo &variableInfo(const char *name) {
    for (const VariableInfo &v : runVariables)
        if (std::string_view(v.name) == name)
            return v;
    throw std::logic_error(std::string("no variable ") + name);
}

Summary summarise(const std::vector<double> &finalArea) {
    if (finalArea.empty())
        return {};
    return summariseFinalAreas(finalArea);
}

namespace {

[[noreturn]] void otherLayout(const std::string &profilePath, int xoffset) {
    throw DataFileFault{"\"" + profilePath + "\": offset " + std::to_string(xoffset) +
                        " has other directions or times than offset 0"};
}

// One section's radii into the rows x columns at out.
void putRadii(const OffsetProfile &section, const std::vector<double> &theta,
              const std::vector<double> &time, const std::string &profilePath, double *out) {
    if (section.theta != theta || section.times != time)
        otherLayout(profilePath, section.xoffset);
    const std::size_t columns = time.size();
    for (std::size_t r = 0; r < theta.size(); ++r)
        for (std::size_t c = 0; c < section.radiusCount(r) && c < columns; ++c)
            out[r * columns + c] = section.radiusAt(r, c);
}

} // namespace

FileArrays readDataFiles(const std::string &profilePath, const std::string &areaPath,
                         bool lazyRadius) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    FileArrays out;
    std::optional<ProfileData> whole;
    const ProfileData *profile = nullptr;
    std::optional<AreaData> area;
    if (!profilePath.empty() && lazyRadius) {
        ProfileIndex::Opened opened = ProfileIndex::open(profilePath);
        if (!opened.index)
            throw DataFileFault{opened.error.message()};
        out.sections = std::make_shared<const ProfileIndex>(std::move(*opened.index));
        profile = &out.sections->summary();
    } else if (!profilePath.empty()) {
        DataFileRead<ProfileData> read = readProfileFile(profilePath, sweepThreads());
        if (!read.data)
            throw DataFileFault{read.error.message()};
        whole = std::move(read.data);
        profile = &*whole;
    }
    if (!areaPath.empty()) {
        DataFileRead<AreaData> read = readAreaFile(areaPath);
        if (!read.data)
            throw DataFileFault{read.error.message()};
        area = std::move(read.data);
    }
    const DataFileHeader &h = profile ? profile->header : area->header;
    // Window order: tinc comes before tmax there, after it in the header.
    out.header = {h.date,       h.corralradius, h.diffcoef, h.conc,
                  h.refillflux, h.tinc,         h.tmax,     h.xtaldensity};

    if (profile) {
        out.hasRadius = true;
        out.abortNote = abortNote(*profile);
        if (out.sections)
            for (std::size_t x = 0; x < out.sections->sectionCount(); ++x)
                out.xoffsets.push_back(static_cast<int>(x));
        else
            for (const OffsetProfile &section : profile->sections)
                out.xoffsets.push_back(section.xoffset);
        if (!profile->sections.empty()) {
            out.theta = profile->sections.front().theta;
            out.time = profile->sections.front().times;
        }
    } else {
        out.xoffsets = area->xoffsets;
        out.time = area->times;
    }
    out.record = recordOfFiles(profile, area ? &*area : nullptr);
    const std::size_t offsets = out.xoffsets.size();
    const std::size_t rows = out.theta.size();
    const std::size_t columns = out.time.size();
    if (whole) {
        out.radius.assign(offsets * rows * columns, nan);
        for (std::size_t x = 0; x < offsets; ++x)
            putRadii(whole->sections[x], out.theta, out.time, profilePath,
                     out.radius.data() + x * rows * columns);
    }
    if (area) {
        out.hasArea = true;
        out.area.assign(offsets * columns, nan);
        const std::size_t areaOffsets = std::min(offsets, area->xoffsets.size());
        for (std::size_t t = 0; t < area->times.size(); ++t) {
            const auto column = std::find(out.time.begin(), out.time.end(), area->times[t]);
            if (column == out.time.end())
                throw DataFileFault{"\"" + areaPath + "\": time " + numberText(area->times[t]) +
                                    " s is not a time of \"" + profilePath + "\""};
            const auto c = static_cast<std::size_t>(column - out.time.begin());
            for (std::size_t x = 0; x < areaOffsets; ++x)
                out.area[x * columns + c] = area->areaAt(t, x);
        }
    }
    return out;
}

std::vector<double> sectionRadii(const ProfileIndex &sections, std::size_t x,
                                 const std::vector<double> &theta,
                                 const std::vector<double> &time) {
    DataFileRead<OffsetProfile> read = sections.readSection(x);
    if (!read.data)
        throw DataFileFault{read.error.message()};
    std::vector<double> radii(theta.size() * time.size(), std::numeric_limits<double>::quiet_NaN());
    putRadii(*read.data, theta, time, sections.fileName(), radii.data());
    return radii;
}

double printedValue(float value) {
    return toNumber(numberText(value));
}

std::string programVersion() {
    return TARNWICK_VERSION;
}

} // namespace tarnwick
