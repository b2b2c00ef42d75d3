// One run each, in one process: (a) the sweep alone, (b) the sweep writing
// both data files, (c) the whole calculation through the real window on the
// offscreen platform, with its event processing after every direction, all
// on one thread. Prints seconds, ns per growth step and per number written,
// peak memory, the ratio (c)/(b), and how long an Abort takes to stop the
// sweep. Then the whole calculation with one thread against all cores in
// alternating rounds: the speed-up against the machine's parallel ceiling
// measured in the same rounds, the peak memory of each, and the
// file-writing limit of the folder: plain writes of as many bytes to a new
// file, timed beside each run, and the ratio of each to it; and the plain
// write again while the other cores are busy, as they are in a run on all
// of them. --limits: only these.
#include "MachineLimits.h"
#include "app/MainForm.h"
#include "model/OffsetSweep.h"
#include "output/RunDataFiles.h"

#include <QApplication>
#include <QLineEdit>
#include <QMetaObject>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarnwick;
using Clock = std::chrono::steady_clock;

// The dialogs name scratch files; messages mark the run's end.
class ScratchServices : public PlatformServices {
  public:
    explicit ScratchServices(std::string fileName) : fileName_(std::move(fileName)) {}
    void showMessage(const std::string &text) override {
        lastMessage = text;
        messageAt = Clock::now();
    }
    // ProfileFile under the scratch name, AreaFile beside it.
    std::string showSaveDialog(DataFile file, const std::string &, const std::string &) override {
        return file == DataFile::profile ? fileName_ : fileName_ + ".area";
    }
    void setBusyPointer(bool) override {}
    CalendarDate today() override { return {1999, 8, 18}; }

    std::string lastMessage;
    Clock::time_point messageAt;

  private:
    std::string fileName_;
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long peakMemoryMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The peak resident size since the last reset, from /proc.
long residentPeakMiB() {
    std::FILE *status = std::fopen("/proc/self/status", "r");
    long kib = 0;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    if (status != nullptr)
        std::fclose(status);
    return kib / 1024;
}

void resetResidentPeak() {
    if (std::FILE *refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

void useThreads(int threads) {
    qputenv("TARNWICK_THREADS", QByteArray::number(threads));
}

void setFields(MainForm &form, const FieldTexts &f) {
    form.corralradius->setText(QString::fromStdString(f.corralradius));
    form.diffcoef->setText(QString::fromStdString(f.diffcoef));
    form.conc->setText(QString::fromStdString(f.conc));
    form.refillflux->setText(QString::fromStdString(f.refillflux));
    form.tinc->setText(QString::fromStdString(f.tinc));
    form.tmax->setText(QString::fromStdString(f.tmax));
    form.xtaldensity->setText(QString::fromStdString(f.xtaldensity));
    form.savetheta->setText(QString::fromStdString(f.savetheta));
    form.savetime->setText(QString::fromStdString(f.savetime));
}

void measure(const char *name, const FieldTexts &fields, const std::string &fileName) {
    const RunParameters p = readRunParameters(normalisedFields(fields));
    const double growthSteps = double(p.offsetCount) * p.stepCount * directionCount;
    const double numbers = double(p.offsetCount) * directionCount * (1.0 + p.stepCount);
    const std::int16_t noAbort = 0;

    auto start = Clock::now();
    {
        GrowthTables t(p);
        SweepObserver silent;
        runOffsetSweep(p, t, silent, noAbort, [] {});
    }
    const double a = secondsSince(start);

    ScratchServices services(fileName);
    start = Clock::now();
    {
        GrowthTables t(p);
        RunDataFiles files(services);
        files.openProfileFile(p);
        runOffsetSweep(p, t, files, noAbort, [] {});
        files.closeProfileFile();
        files.writeAreaFile(p);
    }
    const double b = secondsSince(start);

    MainForm form(services);
    form.show();
    // The first run also pays for the window's first paint and font caches.
    setFields(form, fields);
    form.runCalculation();
    setFields(form, fields);
    start = Clock::now();
    form.runCalculation();
    const double c = secondsSince(start);

    std::printf("%s: %.0f growth steps, %.0f numbers written\n", name, growthSteps, numbers);
    std::printf("  (a) sweep alone         %8.3f s  %6.1f ns/growth step\n", a,
                a * 1e9 / growthSteps);
    std::printf("  (b) sweep + data files  %8.3f s  %6.1f ns/number written\n", b,
                b * 1e9 / numbers);
    std::printf("  (c) whole calculation   %8.3f s  %6.1f ns/number written  [%s]\n", c,
                c * 1e9 / numbers, services.lastMessage.c_str());
    std::printf("  (c)/(b) = %.3f   (b)/(a) = %.2f   peak memory %ld MiB\n", c / b, b / a,
                peakMemoryMiB());
}

// Posts Abort from another thread, as a click arrives from outside, at a
// random moment from earliest to earliest + spread of a long run, and times
// it until the run has stopped.
void abortLatency(const FieldTexts &fields, const std::string &fileName, int tries,
                  int earliestMs = 20, int spreadMs = 80) {
    ScratchServices services(fileName);
    MainForm form(services);
    form.show();
    std::mt19937 random(1998);
    std::vector<double> latencies;
    for (int i = 0; i < tries; ++i) {
        setFields(form, fields);
        services.lastMessage.clear(); // a run that ends first shows no message
        const auto delay = std::chrono::milliseconds(earliestMs + random() % spreadMs);
        Clock::time_point postedAt;
        std::thread clicker([&] {
            std::this_thread::sleep_for(delay);
            postedAt = Clock::now();
            QMetaObject::invokeMethod(
                &form, [&form] { form.requestAbort(); }, Qt::QueuedConnection);
        });
        form.runCalculation();
        clicker.join();
        if (services.lastMessage != "Calculation Aborted") {
            std::printf("  try %d ended before the Abort arrived\n", i);
            continue;
        }
        latencies.push_back(
            std::chrono::duration<double, std::milli>(services.messageAt - postedAt).count());
    }
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty())
        return;
    std::printf("Abort latency over %zu tries: median %.2f ms, worst %.2f ms\n", latencies.size(),
                latencies[latencies.size() / 2], latencies.back());
}

double writingLimit(const std::string &fileName, std::uintmax_t bytes) {
    return bench::plainWriteSeconds(fileName + ".limit", bytes);
}

// The same plain write while the other cores each run through a few
// megabytes of memory, as the workers of a parallel run do beside the
// writer: what the machine's shared memory and caches leave of the limit.
double writingLimitBesideLoad(const std::string &fileName, std::uintmax_t bytes, int busy) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < busy; ++i)
        threads.emplace_back([&stop] {
            std::vector<char> memory(std::size_t{3} << 20);
            while (!stop.load(std::memory_order_relaxed))
                for (std::size_t k = 0; k < memory.size(); k += 64)
                    ++memory[k];
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // all of them running
    const double seconds = writingLimit(fileName, bytes);
    stop = true;
    for (std::thread &t : threads)
        t.join();
    return seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The whole calculation on one thread and on all cores in alternating
// rounds; each run followed by the plain write of as many bytes to a new
// file, and each round by the machine's parallel ceiling (the compute loop
// on all cores against one). Each target is told as a ratio to the limits
// of its own rounds.
void compareThreads(const char *name, const FieldTexts &fields, const std::string &fileName,
                    int tries) {
    ScratchServices services(fileName);
    MainForm form(services);
    form.show();
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    std::vector<double> seconds[2], limits[2], ratios[2], ceilings, ofCeiling;
    long peak[2] = {};
    std::uintmax_t bytes = 0;
    const std::string loadBefore = bench::loadAverages();
    for (int t = 0; t < tries; ++t) {
        for (int i = 0; i < 2; ++i) {
            useThreads(i == 0 ? 1 : cores);
            std::filesystem::remove(fileName); // a new file, as the limit's
            std::filesystem::remove(fileName + ".area");
            setFields(form, fields);
            resetResidentPeak();
            const auto start = Clock::now();
            form.runCalculation();
            seconds[i].push_back(secondsSince(start));
            peak[i] = std::max(peak[i], residentPeakMiB());
            bytes = std::filesystem::file_size(fileName) +
                    std::filesystem::file_size(fileName + ".area");
            // The plain write gets the pages the run's files free, as the run
            // got the last plain write's: this machine hands pages that stay
            // free for long back to its host, and takes them back slowly.
            std::filesystem::remove(fileName);
            std::filesystem::remove(fileName + ".area");
            limits[i].push_back(writingLimit(fileName, bytes));
            ratios[i].push_back(seconds[i].back() / limits[i].back());
        }
        ceilings.push_back(bench::parallelCeiling(cores).perCore());
        const double perCore = seconds[0].back() / seconds[1].back() / cores;
        ofCeiling.push_back(perCore / ceilings.back());
    }
    std::printf("%s, whole calculation, %.0f MB of data files [%s], median of %d alternating "
                "rounds, load %s before and %s after\n",
                name, bytes / 1e6, services.lastMessage.c_str(), tries, loadBefore.c_str(),
                bench::loadAverages().c_str());
    for (int i = 0; i < 2; ++i)
        std::printf("  %2d thread(s) %8.3f s  plain write %.3f s  ratio %.2f (best %.2f, worst "
                    "%.2f)  peak memory %ld MiB\n",
                    i == 0 ? 1 : cores, median(seconds[i]), median(limits[i]), median(ratios[i]),
                    *std::min_element(ratios[i].begin(), ratios[i].end()),
                    *std::max_element(ratios[i].begin(), ratios[i].end()), peak[i]);
    const double speedUp = median(seconds[0]) / median(seconds[1]);
    std::printf("  speed-up %.2f, %.2f per core; the machine's ceiling %.2f per core (%d copies "
                "of a compute loop against one): %.2f of the ceiling\n",
                speedUp, speedUp / cores, median(ceilings), cores, median(ofCeiling));
    std::printf("  peak memory beyond the one-thread run's: %ld MiB\n", peak[1] - peak[0]);
    std::vector<double> loaded;
    for (int t = 0; t < tries; ++t)
        loaded.push_back(writingLimitBesideLoad(fileName, bytes, cores - 1));
    std::printf("  plain write beside %d busy threads %.3f s: %.2f x the plain write alone; "
                "all cores against it: ratio %.2f\n",
                cores - 1, median(loaded), median(loaded) / median(limits[1]),
                median(seconds[1]) / median(loaded));
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A name of this process's own: two benchmarks at once would otherwise
    // wait on each other's lock and empty each other's files.
    const std::string fileName =
        (std::filesystem::temp_directory_path() /
         ("tarnwick-bench-calculation-" + std::to_string(getpid()) + ".dat"))
            .string();

    // --limits: only the runs beside the plain write; --abort: only the
    // Abort latencies.
    const bool limitsOnly = argc > 1 && std::string(argv[1]) == "--limits";
    const bool abortOnly = argc > 1 && std::string(argv[1]) == "--abort";
    const FieldTexts defaults{"10", "10000000", "0.01", "0.00125", "30", "300", "3", "1", "1"};
    const FieldTexts large{"50", "10000000", "0.01", "0.00125", "1", "1000", "3", "1", "1"};
    useThreads(1);
    if (!limitsOnly && !abortOnly) {
        measure("defaults", defaults, fileName);
        measure("R 50, tinc 1, tmax 1000", large, fileName);
    }
    if (!limitsOnly)
        abortLatency(large, fileName, 50);

    const FieldTexts wide{"200", "10000000", "0.01", "0.00125", "1", "2000", "3", "1", "1"};
    if (!abortOnly) {
        compareThreads("R 50, tinc 1, tmax 1000", large, fileName, 5);
        compareThreads("R 200, tinc 1, tmax 2000, savetime 1", wide, fileName, 3);
    }
    useThreads(static_cast<int>(std::thread::hardware_concurrency()));
    if (!limitsOnly) {
        // Long enough on every core for the click to land inside the run.
        const FieldTexts longer{"100", "10000000", "0.01", "0.00125", "1", "1000", "3", "1", "1"};
        std::printf("All cores, R 100, tinc 1, tmax 1000: ");
        abortLatency(longer, fileName, 50);
        // Gigabytes written and dirty behind the click.
        const FieldTexts widest{"400", "10000000", "0.01", "0.00125", "1", "8000", "3", "1", "1"};
        std::printf("All cores, R 400, tinc 1, tmax 8000, 100 to 400 ms in: ");
        abortLatency(widest, fileName, 20, 100, 300);
    }
    std::filesystem::remove(fileName);
    std::filesystem::remove(fileName + ".area");
    return 0;
}
