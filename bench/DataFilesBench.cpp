// The cost of the data files: the offset sweep with RunDataFiles writing
// ProfileFile and AreaFile to a scratch file, against the same sweep with
// nobody listening. About 9 million radii are formatted for R 50 nm, 1000 s
// in steps of 1 s.
#include "model/OffsetSweep.h"
#include "output/RunDataFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace tarnwick;

// Names the same scratch file in every dialog; no messages are expected.
class ScratchFileServices : public PlatformServices {
  public:
    explicit ScratchFileServices(std::string fileName) : fileName_(std::move(fileName)) {}
    void showMessage(const std::string &text) override { messages += text + "\n"; }
    std::string showSaveDialog(DataFile, const std::string &, const std::string &) override {
        return fileName_;
    }
    void setBusyPointer(bool) override {}
    CalendarDate today() override { return {1999, 8, 18}; }
    std::string messages;

  private:
    std::string fileName_;
};

double elapsedNs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
        .count();
}

void sweepWithDataFiles(benchmark::State &state, FieldTexts fields) {
    const RunParameters p = readRunParameters(normalisedFields(std::move(fields)));
    const std::string fileName =
        (std::filesystem::temp_directory_path() / "tarnwick-bench-data-files.dat").string();
    ScratchFileServices services(fileName);
    const std::int16_t noAbort = 0;
    const std::function<void()> noYield = [] {};
    // Every direction row of every offset: theta, then one radius per step.
    const double numbers = double(p.offsetCount) * directionCount * (1.0 + p.stepCount);

    double computeNs = 0;
    double writtenNs = 0;
    for (auto _ : state) {
        {
            GrowthTables t(p);
            SweepObserver silent;
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(runOffsetSweep(p, t, silent, noAbort, noYield));
            computeNs += elapsedNs(start);
        }
        {
            // Not the truncation of the previous run's file.
            std::remove(fileName.c_str());
            GrowthTables t(p);
            RunDataFiles files(services);
            const auto start = std::chrono::steady_clock::now();
            files.openProfileFile(p);
            benchmark::DoNotOptimize(runOffsetSweep(p, t, files, noAbort, noYield));
            files.closeProfileFile();
            files.writeAreaFile(p);
            writtenNs += elapsedNs(start);
            if (files.failed() || !services.messages.empty()) {
                state.SkipWithError((files.failureMessage() + services.messages).c_str());
                break;
            }
        }
    }
    std::remove(fileName.c_str());

    const double runs = static_cast<double>(state.iterations());
    state.counters["numbers"] = numbers;
    state.counters["ns_per_number"] = writtenNs / runs / numbers;
    state.counters["ns_per_number_over_compute"] = (writtenNs - computeNs) / runs / numbers;
    state.counters["ratio_to_compute_only"] = writtenNs / computeNs;
}

void defaults(benchmark::State &state) {
    sweepWithDataFiles(state, {"10", "10000000", "0.01", "0.00125", "30", "300", "3", "1", "1"});
}

void radius50Steps1000(benchmark::State &state) {
    sweepWithDataFiles(state, {"50", "10000000", "0.01", "0.00125", "1", "1000", "3", "1", "1"});
}

} // namespace

BENCHMARK(defaults)->Unit(benchmark::kMillisecond);
BENCHMARK(radius50Steps1000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
