#include "output/ParallelSweep.h"

#include "common/Conversions.h"
#include "output/ProfileSection.h"
#include "output/RunSize.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

// Memory the sections waiting for the writer may take together.
constexpr double sectionBudgetBytes = 40.0 * 1024 * 1024;

// One offset grown by a worker: its own growth state and its section.
struct OffsetJob : SweepObserver {
    explicit OffsetJob(const RunParameters &p) : tables(p), section(p) {
        times.resize(static_cast<std::size_t>(p.stepCount));
        areas.resize(static_cast<std::size_t>(p.stepCount));
    }

    void stepStarted(int step, float currentTime) override {
        section.stepStarted(step, currentTime);
    }
    void directionDone(int step, std::int16_t thetaIndex, float theta, double radius) override {
        section.directionDone(step, thetaIndex, theta, radius);
    }
    void stepDone(int step, float currentTime, double totalArea) override {
        times[static_cast<std::size_t>(step - 1)] = currentTime;
        areas[static_cast<std::size_t>(step - 1)] = totalArea;
    }

    std::size_t index = 0; // in the sweep's jobs
    std::int16_t xoffset = 0;
    bool grown = false;
    OffsetGrowthTables tables;
    ProfileSection section;
    std::vector<float> times;  // by step, from 0
    std::vector<double> areas; // total area by step, from 0
};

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
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int sectionsInFlight(const RunParameters &p, int threads) {
    const double sectionBytes =
        std::max(1.0, estimateRunSize(p).profileFileBytes / std::max(1, p.offsetCount));
    const double fit = std::floor(sectionBudgetBytes / sectionBytes);
    // Two per worker keep every worker busy while the writer catches up.
    return static_cast<int>(std::clamp(fit, 1.0, 2.0 * std::max(1, threads)));
}

double parallelSweepExtraBytes(const RunParameters &p, int threads) {
    const double sectionBytes = estimateRunSize(p).profileFileBytes / std::max(1, p.offsetCount);
    const double growthState =
        sizeof(OffsetGrowthTables) + 7.0 * 2 * directionCount * 8 + 12.0 * p.stepCount;
    // A job's section, its copy on the way to the file, and its growth state.
    return sectionsInFlight(p, threads) * (2 * sectionBytes + growthState);
}

SweepOutcome runParallelSweep(const RunParameters &p, GrowthTables &t, RunDataFiles &files,
                              int threads, SweepProgress &progress) {
    // Offsets xIndex 1 .. offsetCount. A worker takes the next offset once a
    // job is free; the writer (this thread) takes them back in order. Jobs
    // are made once per run, so at most that many sections wait in memory.
    const int jobCount = sectionsInFlight(p, threads);
    // Made by the worker that first takes them, so that making them (the
    // rows' memory) is shared out too.
    std::vector<std::unique_ptr<OffsetJob>> jobs(static_cast<std::size_t>(jobCount));
    std::vector<std::size_t> freeJobs; // indices into jobs
    for (std::size_t i = 0; i < jobs.size(); ++i)
        freeJobs.push_back(i);
    std::vector<OffsetJob *> grown(static_cast<std::size_t>(jobCount), nullptr); // by slot
    const auto slot = [&](int xIndex) { return static_cast<std::size_t>((xIndex - 1) % jobCount); };

    std::mutex mutex;
    std::condition_variable jobFreed; // to the workers
    std::condition_variable jobGrown; // to the writer
    int nextIndex = 1;                // the next offset a worker takes
    bool ending = false;              // no worker takes another offset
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
    const auto work = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            jobFreed.wait(lock, [&] { return ending || !freeJobs.empty(); });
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
                    jobs[jobIndex] = std::make_unique<OffsetJob>(p);
                } catch (...) {
                    lock.lock();
                    failure = std::current_exception();
                    jobGrown.notify_one();
                    return;
                }
                jobs[jobIndex]->index = jobIndex;
            }
            OffsetJob *job = jobs[jobIndex].get();
            job->xoffset = static_cast<std::int16_t>(xIndex - 1);
            job->grown = growOffset(p, job->xoffset, job->tables, *job, halt);
            lock.lock();
            if (ending) {
                freeJob(lock, jobIndex);
                continue;
            }
            grown[slot(xIndex)] = job;
            jobGrown.notify_one();
        }
    };
    // A stop request wakes the writer's wait below under its lock, so the
    // request cannot slip in between the wait's test and its sleep.
    progress.onStop([&] {
        std::lock_guard lock(mutex);
        jobGrown.notify_all();
    });
    std::vector<std::thread> workers;
    for (int i = 0; i < std::clamp(threads, 1, std::max(1, p.offsetCount)); ++i)
        workers.emplace_back(work);

    int written = 0;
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
        const bool wrote = files.writeGrownOffset(job->xoffset, job->times, job->areas,
                                                  job->section, &progress.stopFlag());
        if (!wrote || files.failed())
            break;
        t.finalArea[job->xoffset] = job->areas.back();
        ++written;
        progress.offsetWritten(written);
        {
            std::lock_guard lock(mutex);
            freeJobs.push_back(job->index);
        }
        jobFreed.notify_one();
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
    files.writeUnwrittenOffset(static_cast<std::int16_t>(written));
    return SweepOutcome::aborted;
}

} // namespace tarnwick
