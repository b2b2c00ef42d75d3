// One run each, in one process: (a) the sweep alone, (b) the sweep writing
// both data files, (c) the whole calculation through the real window on the
// offscreen platform, with its event processing after every direction, all
// on one thread. Prints seconds, ns per growth step and per number written,
// peak memory, the ratio (c)/(b), and how long an Abort takes to stop the
// sweep. Then the whole calculation with one thread against all cores: the
// speed-up, the peak memory of each, and the file-writing limit of the
// folder, the time one large buffered write of as many bytes takes.
#include "app/MainForm.h"
#include "model/OffsetSweep.h"
#include "output/RunDataFiles.h"

#include <QApplication>
#include <QLineEdit>
#include <QMetaObject>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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
    void showMessage(const std::string& text) override
    {
        lastMessage = text;
        messageAt = Clock::now();
    }
    // ProfileFile under the scratch name, AreaFile beside it.
    std::string showSaveDialog(DataFile file, const std::string&, const std::string&) override
    {
        return file == DataFile::profile ? fileName_ : fileName_ + ".area";
    }
    void setBusyPointer(bool) override {}
    CalendarDate today() override { return {1999, 8, 18}; }

    std::string lastMessage;
    Clock::time_point messageAt;

private:
    std::string fileName_;
};

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long peakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The peak resident size since the last reset, from /proc.
long residentPeakMiB()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    long kib = 0;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    if (status != nullptr)
        std::fclose(status);
    return kib / 1024;
}

void resetResidentPeak()
{
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

void useThreads(int threads) { qputenv("TARNWICK_THREADS", QByteArray::number(threads)); }

void setFields(MainForm& form, const FieldTexts& f)
{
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

void measure(const char* name, const FieldTexts& fields, const std::string& fileName)
{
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
    std::printf("  (a) sweep alone         %8.3f s  %6.1f ns/growth step\n", a, a * 1e9 / growthSteps);
    std::printf("  (b) sweep + data files  %8.3f s  %6.1f ns/number written\n", b, b * 1e9 / numbers);
    std::printf("  (c) whole calculation   %8.3f s  %6.1f ns/number written  [%s]\n", c,
                c * 1e9 / numbers, services.lastMessage.c_str());
    std::printf("  (c)/(b) = %.3f   (b)/(a) = %.2f   peak memory %ld MiB\n", c / b, b / a,
                peakMemoryMiB());
}

// Posts Abort from another thread, as a click arrives from outside, at a
// random moment of a long run, and times it until the run has stopped.
void abortLatency(const FieldTexts& fields, const std::string& fileName, int tries)
{
    ScratchServices services(fileName);
    MainForm form(services);
    form.show();
    std::mt19937 random(1998);
    std::vector<double> latencies;
    for (int i = 0; i < tries; ++i) {
        setFields(form, fields);
        const auto delay = std::chrono::milliseconds(20 + random() % 80);
        Clock::time_point postedAt;
        std::thread clicker([&] {
            std::this_thread::sleep_for(delay);
            postedAt = Clock::now();
            QMetaObject::invokeMethod(&form, [&form] { form.requestAbort(); }, Qt::QueuedConnection);
        });
        form.runCalculation();
        clicker.join();
        if (services.lastMessage != "Calculation Aborted") {
            std::printf("  try %d ended before the Abort arrived\n", i);
            continue;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(services.messageAt - postedAt).count());
    }
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty())
        return;
    std::printf("Abort latency over %zu tries: median %.2f ms, worst %.2f ms\n", latencies.size(),
                latencies[latencies.size() / 2], latencies.back());
}

// Seconds to write bytes to fileName with one large buffered write, closed.
double writingLimit(const std::string& fileName, std::uintmax_t bytes)
{
    std::vector<char> block(std::size_t{64} << 20, 'x');
    const auto start = Clock::now();
    std::FILE* out = std::fopen(fileName.c_str(), "wb");
    for (std::uintmax_t left = bytes; left > 0;) {
        const std::size_t part = static_cast<std::size_t>(std::min<std::uintmax_t>(left, block.size()));
        std::fwrite(block.data(), 1, part, out);
        left -= part;
    }
    std::fclose(out);
    return secondsSince(start);
}

void compareThreads(const char* name, const FieldTexts& fields, const std::string& fileName)
{
    ScratchServices services(fileName);
    MainForm form(services);
    form.show();
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    double seconds[2] = {};
    long peak[2] = {};
    int i = 0;
    for (const int threads : {1, cores}) {
        useThreads(threads);
        setFields(form, fields);
        resetResidentPeak();
        const auto start = Clock::now();
        form.runCalculation();
        seconds[i] = secondsSince(start);
        peak[i] = residentPeakMiB();
        ++i;
    }
    const std::uintmax_t bytes = std::filesystem::file_size(fileName);
    const double limit = writingLimit(fileName, bytes);
    std::printf("%s, whole calculation, %.0f MB of ProfileFile [%s]\n", name, bytes / 1e6,
                services.lastMessage.c_str());
    std::printf("  1 thread   %8.3f s  peak memory %ld MiB\n", seconds[0], peak[0]);
    std::printf("  %d threads %8.3f s  peak memory %ld MiB\n", cores, seconds[1], peak[1]);
    std::printf("  speed-up %.2f   file-writing limit %.3f s   all cores / limit = %.2f\n",
                seconds[0] / seconds[1], limit, seconds[1] / limit);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A name of this process's own: two benchmarks at once would otherwise
    // wait on each other's lock and empty each other's files.
    const std::string fileName = (std::filesystem::temp_directory_path() /
                                  ("tarnwick-bench-calculation-" + std::to_string(getpid()) + ".dat"))
                                     .string();

    const FieldTexts defaults{"10", "10000000", "0.01", "0.00125", "30", "300", "3", "1", "1"};
    const FieldTexts large{"50", "10000000", "0.01", "0.00125", "1", "1000", "3", "1", "1"};
    useThreads(1);
    measure("defaults", defaults, fileName);
    measure("R 50, tinc 1, tmax 1000", large, fileName);
    abortLatency(large, fileName, 50);

    const FieldTexts wide{"200", "10000000", "0.01", "0.00125", "1", "2000", "3", "1", "1"};
    compareThreads("R 50, tinc 1, tmax 1000", large, fileName);
    compareThreads("R 200, tinc 1, tmax 2000, savetime 1", wide, fileName);
    useThreads(static_cast<int>(std::thread::hardware_concurrency()));
    std::printf("All cores: ");
    abortLatency(large, fileName, 50);
    std::filesystem::remove(fileName);
    std::filesystem::remove(fileName + ".area");
    return 0;
}
