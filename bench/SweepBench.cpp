// The compute floor: the offset sweep with nobody listening and no window to
// yield to. Later work on output and the event loop is measured against it.
#include "model/OffsetSweep.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace tarnwick;

// Times runOffsetSweep alone: the clock starts after the tables are built and its readings add up
// in sweepNs, while the benchmark's own time per iteration covers the tables as well.
void sweep(benchmark::State &state, FieldTexts fields) {
    const RunParameters p = readRunParameters(normalisedFields(std::move(fields)));
    SweepObserver silent;
    const std::int16_t noAbort = 0;
    const std::function<void()> noYield = [] {};
    const double growthSteps = double(p.offsetCount) * p.stepCount * directionCount;
    double sweepNs = 0;
    for (auto _ : state) {
        // Built anew in each iteration, so that no sweep starts from tables an earlier one has
        // filled.
        GrowthTables t(p);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(runOffsetSweep(p, t, silent, noAbort, noYield));
        sweepNs +=
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count();
        benchmark::DoNotOptimize(t.finalArea[0]);
    }
    state.counters["growth_steps"] = growthSteps;
    // sweepNs is the sum over the iterations, so kAvgIterations divides it by their number: 3
    // sweeps of 2 ms over 1000 growth steps give 6000 / 3 = 2000 ns a step.
    state.counters["ns_per_growth_step"] =
        benchmark::Counter(sweepNs / growthSteps, benchmark::Counter::kAvgIterations);
}

void defaults(benchmark::State &state) {
    sweep(state, {"10", "10000000", "0.01", "0.00125", "30", "300", "3", "1", "1"});
}

void radius50Steps1000(benchmark::State &state) {
    sweep(state, {"50", "10000000", "0.01", "0.00125", "1", "1000", "3", "1", "1"});
}

} // namespace

BENCHMARK(defaults)->Unit(benchmark::kMillisecond);
BENCHMARK(radius50Steps1000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
