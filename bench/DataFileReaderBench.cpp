// Reading the data files back against writing them. The R 50 nm, 1000 s in
// steps of 1 s run writes a ProfileFile of about 151 MB; reading it (and its
// AreaFile) should take no longer than the calculation that wrote them, on
// one thread and on the machine's cores (TARNWICK_THREADS sets how many).
#include "model/OffsetSweep.h"
#include "output/DataFileReader.h"
#include "output/ParallelSweep.h"
#include "output/RunDataFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace tarnwick;

// Names the two scratch files; no messages are expected.
class ScratchFileServices : public PlatformServices {
  public:
    ScratchFileServices(std::string profile, std::string area)
        : profile_(std::move(profile)), area_(std::move(area)) {}
    // Messages are collected rather than shown, and writeThenRead takes any text here as a failed
    // run.
    void showMessage(const std::string &text) override { messages += text + "\n"; }
    // Answers at once with a fixed name, so no dialog holds up the timing.
    std::string showSaveDialog(DataFile file, const std::string &, const std::string &) override {
        return file == DataFile::profile ? profile_ : area_;
    }
    void setBusyPointer(bool) override {}
    CalendarDate today() override { return {1999, 8, 18}; }
    std::string messages;

  private:
    std::string profile_;
    std::string area_;
};

// The steady clock cannot jump when the system time is adjusted.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration writes the pair of files on one thread, writes it again with the parallel sweep,
// then reads back what the second write left. The three times are summed separately with
// secondsSince, because the benchmark's own time covers the whole iteration.
void writeThenRead(benchmark::State &state, FieldTexts fields) {
    const RunParameters p = readRunParameters(normalisedFields(std::move(fields)));
    const auto scratch = std::filesystem::temp_directory_path();
    const std::string profileName = (scratch / "tarnwick-bench-reader-profile.dat").string();
    const std::string areaName = (scratch / "tarnwick-bench-reader-area.dat").string();
    ScratchFileServices services(profileName, areaName);
    const std::int16_t noAbort = 0;
    const std::function<void()> noYield = [] {};

    double writeSeconds = 0;
    double parallelSeconds = 0;
    // One count serves both the parallel sweep and the profile reader, so their times compare like
    // with like.
    const int threads = sweepThreads();
    double readSeconds = 0;
    double readProfileSeconds = 0;
    double megabytes = 0;
    for (auto _ : state) {
        // The one-thread write starts with neither file present.
        std::remove(profileName.c_str());
        std::remove(areaName.c_str());
        {
            // The calculation as the window runs it, both files written.
            GrowthTables t(p);
            RunDataFiles files(services);
            // Started after the tables and the writer are built, so their construction is not
            // counted as writing.
            const auto start = std::chrono::steady_clock::now();
            files.openProfileFile(p);
            // DoNotOptimize keeps the compiler from dropping the sweep because its result is
            // unused.
            benchmark::DoNotOptimize(runOffsetSweep(p, t, files, noAbort, noYield));
            files.closeProfileFile();
            files.writeAreaFile(p);
            writeSeconds += secondsSince(start);
            if (files.failed() || !services.messages.empty()) {
                // The library requires leaving the loop after SkipWithError; the files are still
                // removed below.
                state.SkipWithError((files.failureMessage() + services.messages).c_str());
                break;
            }
        }
        {
            // The same files as the window writes them by default, offsets
            // grown side by side.
            GrowthTables t(p);
            RunDataFiles files(services);
            SweepProgress progress;
            // Covers the same four steps as the one-thread timing, so the two sums differ only in
            // the sweep used.
            const auto start = std::chrono::steady_clock::now();
            files.openProfileFile(p);
            benchmark::DoNotOptimize(runParallelSweep(p, t, files, threads, progress));
            files.closeProfileFile();
            files.writeAreaFile(p);
            parallelSeconds += secondsSince(start);
            if (files.failed() || !services.messages.empty()) {
                state.SkipWithError((files.failureMessage() + services.messages).c_str());
                break;
            }
        }
        // Millions of bytes, not MiB. Assigned rather than added, so it is not divided by the
        // iterations below.
        megabytes = static_cast<double>(std::filesystem::file_size(profileName)) / 1e6;
        const auto start = std::chrono::steady_clock::now();
        const DataFileRead<ProfileData> profile = readProfileFile(profileName, threads);
        // Both read sums use the same start, so readProfileSeconds is the part of readSeconds
        // spent before the area file.
        readProfileSeconds += secondsSince(start);
        const DataFileRead<AreaData> area = readAreaFile(areaName);
        readSeconds += secondsSince(start);
        // Checked before the data is used below; either file failing ends the benchmark with both
        // messages joined.
        if (!profile.data || !area.data) {
            state.SkipWithError((profile.error.message() + area.error.message()).c_str());
            break;
        }
        // Using the last section's radii keeps the parsed profile from being optimised away.
        benchmark::DoNotOptimize(profile.data->sections.back().radius.data());
    }
    std::remove(profileName.c_str());
    std::remove(areaName.c_str());

    // Turns the sums into means per iteration. The ratios divide sum by sum and need no such step;
    // a value below 1 means that reading took less time than writing.
    const double runs = static_cast<double>(state.iterations());
    state.counters["profile_MB"] = megabytes;
    state.counters["write_s"] = writeSeconds / runs;
    state.counters["threads"] = threads;
    state.counters["write_parallel_s"] = parallelSeconds / runs;
    state.counters["read_over_write_parallel"] = readSeconds / parallelSeconds;
    state.counters["read_profile_s"] = readProfileSeconds / runs;
    state.counters["read_both_s"] = readSeconds / runs;
    state.counters["read_over_write"] = readSeconds / writeSeconds;
}

void defaults(benchmark::State &state) {
    writeThenRead(state, {"10", "10000000", "0.01", "0.00125", "30", "300", "3", "1", "1"});
}

// The fifth and sixth texts are the time step and the end time: 1000 over 1 here, against 300 over
// 30 in defaults, so a hundred times as many steps for each offset and direction.
void radius50Steps1000(benchmark::State &state) {
    writeThenRead(state, {"50", "10000000", "0.01", "0.00125", "1", "1000", "3", "1", "1"});
}

} // namespace

BENCHMARK(defaults)->Unit(benchmark::kMillisecond);
// The count is fixed at two because each iteration writes the large files twice; for defaults the
// library chooses the count itself.
BENCHMARK(radius50Steps1000)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
