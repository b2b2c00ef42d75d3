#include "output/ParallelSweep.h"

#include "common/Conversions.h"
#include "output/ProfileSection.h"
#include "output/RunSize.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>

namespace tarnwick {
namespace {

// Memory the sections waiting for the writer may take together.
constexpr double sectionBudgetBytes = 40.0 * 1024 * 1024;

// One offset, its directions grown in parts by the workers: its section and
// each sector's area by direction and step. Each part writes its own
// directions only, in its worker's growth tables; the last part to finish
// sums the areas.
struct OffsetJob : SweepObserver {
    OffsetJob(const RunParameters &p, int directionsPerPart)
        : section(p, directionsPerPart), sectorAreas(p.stepCount) {
        times.resize(static_cast<std::size_t>(p.stepCount));
        areas.resize(static_cast<std::size_t>(p.stepCount));
    }

    void stepStarted(int step, float currentTime) override {
        section.stepStarted(step, currentTime);
    }
    void stepDone(int step, float currentTime, double totalArea) override {
        times[static_cast<std::size_t>(step - 1)] = currentTime;
        areas[static_cast<std::size_t>(step - 1)] = totalArea;
    }

    std::size_t index = 0; // in the sweep's jobs
    int xIndex = 0;
    std::int16_t xoffset = 0;
    int partsTaken = 0;
    int partsLeft = 0; // taken or not, yet to finish
    bool grown = true; // no part was stopped
    ProfileSection section;
    SectorAreaTable sectorAreas;
    std::vector<float> times;  // by step, from 0
    std::vector<double> areas; // total area by step, from 0
};

// One worker's part of an offset: its directions' radii.
struct PartObserver : SweepObserver {
    explicit PartObserver(ProfileSection &s) : section(s) {}
    void directionDone(int step, std::int16_t thetaIndex, float theta, double radius) override {
        section.directionDone(step, thetaIndex, theta, radius);
    }
    void directionsDone(int step, std::int16_t first, std::int16_t last, const float *theta,
                        const double *radius) override {
        section.directionsDone(step, first, last, theta, radius);
    }
    ProfileSection &section;
};

// Directions per part: about two parts per worker, so that an offset's
// parts end close together and the writer gets its section early; a
// multiple of four, the directions a step grows at once.
int directionsPerPart(int threads) {
    const int share = directionCount / (2 * std::max(1, threads));
    return std::clamp((share + 3) / 4 * 4, 4, directionCount);
}

// The CPUs' worth of time the process's cgroup and those above it may take
// ("QUOTA PERIOD" in cpu.max, "max" for no limit); nothing when none is set.
std::optional<int> cgroupCpus() {
    std::ifstream self("/proc/self/cgroup");
    std::string line, path;
    while (std::getline(self, line))
        if (line.rfind("0::", 0) == 0)
            path = line.substr(3);
    std::optional<int> cpus;
    for (std::filesystem::path at = "/sys/fs/cgroup" + path;; at = at.parent_path()) {
        std::ifstream limit(at / "cpu.max");
        std::string quotaText, periodText;
        if (limit >> quotaText >> periodText) {
            const double quota = parseNumber(quotaText).value_or(0); // 0 for "max"
            const double period = parseNumber(periodText).value_or(0);
            if (quota > 0 && period > 0)
                cpus = std::min(cpus.value_or(1 << 20),
                                std::max(1, static_cast<int>(std::ceil(quota / period))));
        }
        if (at == "/sys/fs/cgroup" || at == at.parent_path())
            return cpus;
    }
}

} // namespace

std::optional<int> threadsFromEnvironment() {
    if (const char *text = std::getenv("TARNWICK_THREADS")) {
        const std::optional<double> value = parseNumber(text);
        if (value && *value >= 1 && *value <= 4096 && *value == static_cast<int>(*value))
            return static_cast<int>(*value);
    }
    return std::nullopt;
}

int sweepThreads() {
    if (const std::optional<int> threads = threadsFromEnvironment())
        return *threads;
    return usableCpus();
}

int usableCpus() {
    int cpus = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0)
        cpus = std::max(1, CPU_COUNT(&mask));
    if (const std::optional<int> quota = cgroupCpus())
        cpus = std::min(cpus, *quota);
    if (const char *slurm = std::getenv("SLURM_CPUS_PER_TASK"))
        if (const std::optional<double> given = parseNumber(slurm); given && *given >= 1)
            cpus = std::min(cpus, static_cast<int>(*given));
    return cpus;
}

int sectionsInFlight(const RunParameters &p) {
    const double sectionBytes =
        std::max(1.0, estimateRunSize(p).profileFileBytes / std::max(1, p.offsetCount));
    const double fit = std::floor(sectionBudgetBytes / sectionBytes);
    // Every worker grows the earliest offset with parts left, so one being
    // written, one waiting and two growing keep them all busy.
    return static_cast<int>(std::clamp(fit, 1.0, 4.0));
}

double parallelSweepExtraBytes(const RunParameters &p, int threads) {
    const double sectionBytes = estimateRunSize(p).profileFileBytes / std::max(1, p.offsetCount);
    const double jobState = (12.0 + 8.0 * directionCount) * p.stepCount;
    const double workerState =
        sizeof(OffsetGrowthTables) + 7.0 * 2 * directionCount * 8 + 8.0 * p.stepCount;
    // A job's section, its copy on the way to the file and its sector areas;
    // each worker's growth state.
    return sectionsInFlight(p) * (2 * sectionBytes + jobState) + std::max(1, threads) * workerState;
}

SweepOutcome runParallelSweep(const RunParameters &p, GrowthTables &t, RunDataFiles &files,
                              int threads, SweepProgress &progress) {
    return runParallelSweep(p, t, &files, threads, progress, nullptr);
}

SweepOutcome runParallelSweep(const RunParameters &p, GrowthTables &t, RunDataFiles *files,
                              int threads, SweepProgress &progress, GrownOffsetSink *sink) {
    // Offsets xIndex 1 .. offsetCount, each cut into parts of a few
    // directions. A worker takes the next part of the earliest offset that
    // has parts left, or, once none has, starts the next offset when a job
    // is free; the writer (this thread) takes the offsets back in order.
    // Jobs are made once per run, so at most that many sections wait in
    // memory, and a slot holds one offset at a time: offsets jobCount apart
    // cannot both be grown, since the later one needs the earlier's job.
    const int jobCount = sectionsInFlight(p);
    const int perPart = directionsPerPart(threads);
    const int partCount = (directionCount + perPart - 1) / perPart;
    // Made by the worker that first takes them, so that making them (the
    // rows' memory) is shared out too.
    std::vector<std::unique_ptr<OffsetJob>> jobs(static_cast<std::size_t>(jobCount));
    std::vector<std::size_t> freeJobs; // indices into jobs
    for (std::size_t i = 0; i < jobs.size(); ++i)
        freeJobs.push_back(i);
    std::vector<OffsetJob *> open; // parts left, by offset
    std::vector<OffsetJob *> grown(static_cast<std::size_t>(jobCount), nullptr); // by slot
    const auto slot = [&](int xIndex) { return static_cast<std::size_t>((xIndex - 1) % jobCount); };

    std::mutex mutex;
    std::condition_variable jobFreed; // to the workers: a job or a part to take
    std::condition_variable jobGrown; // to the writer
    int nextIndex = 1;                // the next offset a worker starts
    bool ending = false;              // no worker takes another part
    std::exception_ptr failure;       // a worker could not make its job
    std::atomic<bool> halt{false};    // workers stop growing at their next direction

    // A job no longer needed is freed by a worker, not by the writer once
    // the sweep ends: the rows' memory of all of them takes milliseconds to
    // give back, which a stopped run or the next step would wait for.
    const auto freeJob = [&](std::unique_lock<std::mutex> &lock, std::size_t jobIndex) {
        lock.unlock();
        jobs[jobIndex].reset();
        lock.lock();
    };
    // Grows one part, then hands the offset to the writer if it was the last.
    const auto growPart = [&](std::unique_lock<std::mutex> &lock, OffsetJob *job, int part,
                              OffsetGrowthTables &tables) {
        lock.unlock();
        const auto first = static_cast<std::int16_t>(1 + part * perPart);
        const auto last = static_cast<std::int16_t>(std::min(directionCount, (part + 1) * perPart));
        PartObserver observer(job->section);
        const bool partGrown =
            growDirections(p, job->xoffset, first, last, tables, job->sectorAreas, observer, halt);
        if (partGrown)
            job->section.buildPart(first);
        lock.lock();
        job->grown = job->grown && partGrown;
        if (--job->partsLeft > 0)
            return;
        if (ending) {
            freeJob(lock, job->index);
            return;
        }
        if (job->grown) {
            lock.unlock();
            sumSectorAreas(p, job->sectorAreas, *job);
            lock.lock();
            if (ending) { // meanwhile
                freeJob(lock, job->index);
                return;
            }
        }
        grown[slot(job->xIndex)] = job;
        jobGrown.notify_one();
    };
    const auto work = [&] {
        // A worker's own growth state: parts on different threads then share
        // no cache line of it.
        std::unique_lock lock(mutex);
        std::optional<OffsetGrowthTables> tables;
        try {
            tables.emplace(p);
        } catch (...) {
            failure = std::current_exception();
            jobGrown.notify_one();
            return;
        }
        for (;;) {
            jobFreed.wait(lock, [&] { return ending || !open.empty() || !freeJobs.empty(); });
            if (ending) {
                // Parts not taken will not be: a job whose taken parts have
                // all ended is freed here.
                for (OffsetJob *job : open) {
                    job->partsLeft -= partCount - job->partsTaken;
                    job->partsTaken = partCount;
                    if (job->partsLeft == 0)
                        freeJobs.push_back(job->index);
                }
                open.clear();
            }
            if (!open.empty()) {
                OffsetJob *job = open.front();
                const int part = job->partsTaken++;
                if (job->partsTaken == partCount)
                    open.erase(open.begin());
                growPart(lock, job, part, *tables);
                continue;
            }
            if (ending || nextIndex > p.offsetCount) {
                // Nothing more to grow: free the jobs as the writer is done with them.
                if (freeJobs.empty()) {
                    if (ending)
                        return;
                    continue;
                }
                const std::size_t jobIndex = freeJobs.back();
                freeJobs.pop_back();
                freeJob(lock, jobIndex);
                continue;
            }
            const std::size_t jobIndex = freeJobs.back();
            freeJobs.pop_back();
            const int xIndex = nextIndex++;
            lock.unlock();
            if (!jobs[jobIndex]) {
                try {
                    jobs[jobIndex] = std::make_unique<OffsetJob>(p, perPart);
                } catch (...) {
                    lock.lock();
                    failure = std::current_exception();
                    jobGrown.notify_one();
                    return;
                }
                jobs[jobIndex]->index = jobIndex;
            }
            OffsetJob *job = jobs[jobIndex].get();
            job->xIndex = xIndex;
            job->xoffset = static_cast<std::int16_t>(xIndex - 1);
            job->partsTaken = 1;
            job->partsLeft = partCount;
            job->grown = true;
            lock.lock();
            if (partCount > 1) {
                // In offset order: another worker may have started a later one meanwhile.
                const auto at = std::find_if(open.begin(), open.end(), [&](const OffsetJob *o) {
                    return o->xIndex > xIndex;
                });
                open.insert(at, job);
                jobFreed.notify_all();
            }
            growPart(lock, job, 0, *tables);
        }
    };
    // A stop request wakes the writer's wait below under its lock, so the
    // request cannot slip in between the wait's test and its sleep.
    progress.onStop([&] {
        std::lock_guard lock(mutex);
        jobGrown.notify_all();
    });
    // Memory that runs out in a part (ulimit -v) ends the sweep as a failure.
    const auto guardedWork = [&] {
        try {
            work();
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure)
                failure = std::current_exception();
            jobGrown.notify_one();
        }
    };
    std::vector<std::thread> workers;
    const int wanted = std::clamp(threads, 1, std::max(1, p.offsetCount) * partCount);
    workers.reserve(static_cast<std::size_t>(wanted));
    // Fewer threads when no more can be started (ulimit -u, -v): the bytes
    // are the same for any number.
    for (int i = 0; i < wanted; ++i) {
        try {
            workers.emplace_back(guardedWork);
        } catch (const std::system_error &) {
            if (!workers.empty())
                break;
            progress.onStop({});
            throw;
        }
    }

    int written = 0;
    try {
        while (written < p.offsetCount) {
            OffsetJob *job = nullptr;
            {
                std::unique_lock lock(mutex);
                jobGrown.wait(lock, [&] {
                    return (job = grown[slot(written + 1)]) != nullptr || failure ||
                           progress.stopRequested();
                });
                if (job == nullptr)
                    break;
                grown[slot(written + 1)] = nullptr;
            }
            if (!job->grown || progress.stopRequested())
                break;
            if (files != nullptr) {
                const bool wrote = files->writeGrownOffset(job->xoffset, job->times, job->areas,
                                                           job->section, &progress.stopSignal());
                if (!wrote || files->failed())
                    break;
            }
            if (sink != nullptr)
                sink->offsetGrown(job->xoffset, job->times, job->areas, job->section);
            t.finalArea[job->xoffset] = job->areas.back();
            ++written;
            progress.offsetWritten(written);
            {
                std::lock_guard lock(mutex);
                freeJobs.push_back(job->index);
            }
            jobFreed.notify_one();
        }
    } catch (...) { // memory ran out, or the sink failed: the workers end before it goes on
        std::lock_guard lock(mutex);
        if (!failure)
            failure = std::current_exception();
    }
    {
        std::lock_guard lock(mutex);
        ending = true;
        // Grown and not written: freed by the workers too.
        for (OffsetJob *&job : grown)
            if (job != nullptr) {
                freeJobs.push_back(job->index);
                job = nullptr;
            }
    }
    halt.store(true);
    jobFreed.notify_all();
    for (std::thread &worker : workers)
        worker.join();
    progress.onStop({});
    if (failure)
        std::rethrow_exception(failure);

    if (written == p.offsetCount)
        return SweepOutcome::completed;
    // As a one-thread sweep stopped inside it: the first offset not written
    // shows its "xoffset" lines.
    if (files != nullptr)
        files->writeUnwrittenOffset(static_cast<std::int16_t>(written));
    return SweepOutcome::aborted;
}

} // namespace tarnwick
