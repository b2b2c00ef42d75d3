// Opening a run in the results window: the R 50 nm, 1000 s in steps of 1 s
// files read back and the four views built and drawn, against the time the
// calculation took to write them; then the area over time of 200 offsets,
// the most curves a view has to draw.
//
// results_views_bench --open PROFILEFILE [AREAFILE] [--whole]: the time and
// peak memory of opening a large run as the results window does (the
// ProfileFile's section index, one section read when shown), against the
// file's size; --whole reads the whole ProfileFile into memory instead, as
// a comparison. Peak memory is the process's, so one file per invocation.
#include "app/results/ChartExport.h"
#include "app/results/ResultCharts.h"
#include "app/results/RunResults.h"
#include "model/OffsetSweep.h"
#include "output/ParallelSweep.h"
#include "output/RunDataFiles.h"

#include <qcustomplot.h>

#include <QApplication>
#include <functional>

#include <fstream>
#include <string_view>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace tarnwick;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class TwoFileServices : public PlatformServices {
  public:
    TwoFileServices(std::string profile, std::string area)
        : names_{std::move(profile), std::move(area)} {}
    void showMessage(const std::string &text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    std::string showSaveDialog(DataFile file, const std::string &, const std::string &) override {
        return names_[file == DataFile::profile ? 0 : 1];
    }
    void setBusyPointer(bool) override {}
    CalendarDate today() override { return {1999, 8, 18}; }

  private:
    std::string names_[2];
};

// Builds a view and draws it once at the window's size, as showing it would.
double drawView(const std::function<void(QCustomPlot &)> &draw) {
    const auto start = Clock::now();
    QCustomPlot plot;
    plot.resize(900, 560);
    draw(plot);
    plot.replot();
    const QPixmap picture = plot.toPixmap(900, 560);
    return picture.isNull() ? 0 : secondsSince(start);
}

// The peak resident memory of the process so far, MB (VmHWM).
double peakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:"))
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

int openLarge(const std::vector<std::string> &files, bool whole) {
    const double before = peakMegabytes(); // the program and Qt
    std::uintmax_t size = 0;
    for (const std::string &file : files)
        size += std::filesystem::file_size(file);
    const auto start = Clock::now();
    double opened = 0;
    double section = 0;
    double drawn = 0;
    if (whole) {
        const DataFileRead<ProfileData> read = readProfileFile(files[0], sweepThreads());
        opened = secondsSince(start);
        if (!read.data) {
            std::fprintf(stderr, "%s\n", read.error.message().c_str());
            return 1;
        }
    } else {
        const RunResults run =
            loadRunResults(files, [](std::uint64_t, std::uint64_t) { return true; });
        opened = secondsSince(start);
        if (run.empty() || !run.refusal.empty()) {
            std::fprintf(stderr, "not opened: %s\n", run.refusal.c_str());
            return 1;
        }
        // The shape view shows one offset: the middle one, read now.
        const auto shown = Clock::now();
        const OffsetProfile *middle = run.section(run.sectionCount() / 2);
        section = secondsSince(shown);
        if (middle == nullptr) {
            std::fprintf(stderr, "%s\n", run.sectionFault().c_str());
            return 1;
        }
        // And every view drawn once, as the window shows them.
        const ViewOptions options;
        drawn = drawView([&](QCustomPlot &plot) { drawFinalArea(plot, run, options); }) +
                drawView([&](QCustomPlot &plot) { drawWeightedArea(plot, run, options); }) +
                drawView([&](QCustomPlot &plot) { drawAreaOverTime(plot, run, options); }) +
                drawView([&](QCustomPlot &plot) {
                    drawShape(plot, run, run.sectionCount() / 2, middle->times.size() - 1, options);
                });
    }
    const double peak = peakMegabytes();
    const double mb = static_cast<double>(size) / (1024.0 * 1024.0);
    std::printf("%s: files %.1f MB; opened in %.3f s (%.0f MB/s)",
                whole ? "whole reader" : "section index", mb, opened, mb / opened);
    if (!whole)
        std::printf(", one section shown in %.3f s, the four views drawn in %.3f s", section,
                    drawn);
    std::printf("; peak memory %.1f MB (%.1f MB before opening), %.3f of the files' size\n", peak,
                before, peak / mb);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc >= 3 && std::string_view(argv[1]) == "--open") {
        std::vector<std::string> files;
        bool whole = false;
        for (int i = 2; i < argc; ++i) {
            if (std::string_view(argv[i]) == "--whole")
                whole = true;
            else
                files.emplace_back(argv[i]);
        }
        return openLarge(files, whole);
    }
    const auto scratch = std::filesystem::temp_directory_path();
    const std::string profileName = (scratch / "tarnwick-bench-views-profile.dat").string();
    const std::string areaName = (scratch / "tarnwick-bench-views-area.dat").string();

    const RunParameters p = readRunParameters(
        normalisedFields({"50", "10000000", "0.01", "0.00125", "1", "1000", "3", "1", "1"}));
    TwoFileServices services(profileName, areaName);
    GrowthTables tables(p);
    RunDataFiles files(services);
    const std::int16_t noAbort = 0;
    auto start = Clock::now();
    files.openProfileFile(p);
    runOffsetSweep(p, tables, files, noAbort, [] {});
    files.closeProfileFile();
    files.writeAreaFile(p);
    const double written = secondsSince(start);

    start = Clock::now();
    const RunResults run = loadRunResults({profileName, areaName});
    const double read = secondsSince(start);
    const ViewOptions options;
    const double finalArea =
        drawView([&](QCustomPlot &plot) { drawFinalArea(plot, run, options); });
    const double weighted =
        drawView([&](QCustomPlot &plot) { drawWeightedArea(plot, run, options); });
    const double overTime =
        drawView([&](QCustomPlot &plot) { drawAreaOverTime(plot, run, options); });
    const double shape =
        drawView([&](QCustomPlot &plot) { drawShape(plot, run, 25, 999, options); });
    const double opened = read + finalArea + weighted + overTime + shape;
    std::printf("R 50, tinc 1, tmax 1000: calculation writing the files %.3f s\n", written);
    std::printf("  read both files %.3f s; views drawn: final area %.3f s, weighted %.3f s, "
                "area over time %.3f s, shape %.3f s\n",
                read, finalArea, weighted, overTime, shape);
    std::printf("  opened in the results window %.3f s, %.2f of the calculation's time\n", opened,
                opened / written);
    std::filesystem::remove(profileName);
    std::filesystem::remove(areaName);

    // 200 offsets of 1000 saved times, the area growing with the time.
    RunResults wide;
    wide.area.emplace();
    wide.area->header.corralradius = "200";
    for (int x = 0; x < 200; ++x)
        wide.area->xoffsets.push_back(x);
    for (int t = 1; t <= 1000; ++t) {
        wide.area->times.push_back(t);
        for (int x = 0; x < 200; ++x)
            wide.area->area.push_back(t * (1.0 - x / 400.0));
    }
    const double drawn =
        drawView([&](QCustomPlot &plot) { drawAreaOverTime(plot, wide, options); });
    std::printf("Area over time, 200 offsets x 1000 times: built and drawn %.3f s\n", drawn);
    return 0;
}
