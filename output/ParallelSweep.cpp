#include "output/ParallelSweep.h"

#include "common/Conversions.h"
#include "output/ProfileSection.h"
#include "output/RunSize.h"

#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

// Memory the sections waiting for the writer may take together.
constexpr double sectionBudgetBytes = 64.0 * 1024 * 1024;

// One offset grown by a worker: its own growth state and its section.
struct OffsetJob : SweepObserver {
    explicit OffsetJob(const RunParameters& p) : tables(p), section(p)
    {
        times.resize(static_cast<std::size_t>(p.stepCount));
        areas.resize(static_cast<std::size_t>(p.stepCount));
    }

    void stepStarted(int step, float currentTime) override
    {
        section.stepStarted(step, currentTime);
    }
    void directionDone(int step, std::int16_t thetaIndex, float theta, double radius) override
    {
        section.directionDone(step, thetaIndex, theta, radius);
    }
    void stepDone(int step, float currentTime, double totalArea) override
    {
        times[static_cast<std::size_t>(step - 1)] = currentTime;
        areas[static_cast<std::size_t>(step - 1)] = totalArea;
    }

    std::int16_t xoffset = 0;
    bool grown = false;
    OffsetGrowthTables tables;
    ProfileSection section;
    std::vector<float> times;   // by step, from 0
    std::vector<double> areas;  // total area by step, from 0
};

// Jobs are made once per run and handed round: the pipeline's tokens.
class JobPool {
public:
    JobPool(const RunParameters& p, int count)
    {
        for (int i = 0; i < count; ++i)
            free_.push_back(std::make_unique<OffsetJob>(p));
    }
    std::unique_ptr<OffsetJob> take()
    {
        std::lock_guard lock(mutex_);
        std::unique_ptr<OffsetJob> job = std::move(free_.back());
        free_.pop_back();
        return job;
    }
    void give(std::unique_ptr<OffsetJob> job)
    {
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(job));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<OffsetJob>> free_;
};

} // namespace

int sweepThreads()
{
    if (const char* text = std::getenv("TARNWICK_THREADS")) {
        const std::optional<double> value = parseNumber(text);
        if (value && *value >= 1 && *value <= 4096 && *value == static_cast<int>(*value))
            return static_cast<int>(*value);
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int sectionsInFlight(const RunParameters& p, int threads)
{
    const double sectionBytes =
        std::max(1.0, estimateRunSize(p).profileFileBytes / std::max(1, p.offsetCount));
    const double fit = std::floor(sectionBudgetBytes / sectionBytes);
    // Two per worker keep every worker busy while the writer catches up.
    return static_cast<int>(std::clamp(fit, 1.0, 2.0 * std::max(1, threads)));
}

SweepOutcome runParallelSweep(const RunParameters& p, GrowthTables& t, RunDataFiles& files,
                              int threads, SweepProgress& progress)
{
    const int tokens = sectionsInFlight(p, threads);
    JobPool pool(p, tokens);
    int nextIndex = 1; // xIndex of the next offset to hand out
    int written = 0;   // offsets whose sections are in the file

    tbb::task_arena arena(std::max(1, threads));
    arena.execute([&] {
        tbb::parallel_pipeline(
            static_cast<std::size_t>(tokens),
            tbb::make_filter<void, OffsetJob*>(
                tbb::filter_mode::serial_in_order,
                [&](tbb::flow_control& control) -> OffsetJob* {
                    if (nextIndex > p.corralradius || progress.stop.load()) {
                        control.stop();
                        return nullptr;
                    }
                    OffsetJob* job = pool.take().release();
                    job->xoffset = static_cast<std::int16_t>(nextIndex - 1);
                    ++nextIndex;
                    return job;
                }) &
                tbb::make_filter<OffsetJob*, OffsetJob*>(
                    tbb::filter_mode::parallel,
                    [&](OffsetJob* job) {
                        job->grown = growOffset(p, job->xoffset, job->tables, *job, progress.stop);
                        return job;
                    }) &
                tbb::make_filter<OffsetJob*, void>(
                    tbb::filter_mode::serial_in_order, [&](OffsetJob* job) {
                        std::unique_ptr<OffsetJob> owned(job);
                        if (job->grown && !progress.stop.load()) {
                            files.writeGrownOffset(job->xoffset, job->times, job->areas,
                                                   job->section);
                            if (files.failed()) {
                                progress.stop.store(true);
                            } else {
                                t.finalArea[job->xoffset] = job->areas.back();
                                ++written;
                                progress.offsetsWritten.store(written);
                            }
                        }
                        pool.give(std::move(owned));
                    }));
    });

    if (written == p.offsetCount)
        return SweepOutcome::completed;
    // As a one-thread sweep stopped inside it: the first offset not written
    // shows its "xoffset" lines.
    if (!files.failed())
        files.offsetStarted(static_cast<std::int16_t>(written));
    return SweepOutcome::aborted;
}

} // namespace tarnwick
