// One run each, in one process: (a) the sweep alone, (b) the sweep writing
// both data files, (c) the whole calculation through the real window on the
// offscreen platform, with its event processing after every direction.
// Prints seconds, ns per growth step and per number written, peak memory,
// the ratio (c)/(b), and how long an Abort takes to stop the sweep.
#include "app/MainForm.h"
#include "model/OffsetSweep.h"
#include "output/RunDataFiles.h"

#include <QApplication>
#include <QLineEdit>
#include <QMetaObject>

#include <sys/resource.h>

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

// Every dialog names the same scratch file; messages mark the run's end.
class ScratchServices : public PlatformServices {
public:
    explicit ScratchServices(std::string fileName) : fileName_(std::move(fileName)) {}
    void showMessage(const std::string& text) override
    {
        lastMessage = text;
        messageAt = Clock::now();
    }
    std::string showSaveDialog(const std::string&, const std::string&) override { return fileName_; }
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string fileName =
        (std::filesystem::temp_directory_path() / "tarnwick-bench-calculation.dat").string();

    const FieldTexts defaults{"10", "10000000", "0.01", "0.00125", "30", "300", "3", "1", "1"};
    const FieldTexts large{"50", "10000000", "0.01", "0.00125", "1", "1000", "3", "1", "1"};
    measure("defaults", defaults, fileName);
    measure("R 50, tinc 1, tmax 1000", large, fileName);
    abortLatency(large, fileName, 50);
    std::filesystem::remove(fileName);
    return 0;
}
