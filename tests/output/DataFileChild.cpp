// A program that writes one long run's data files, for the tests that kill
// it or its writer process. Arguments: the ProfileFile name, the threads,
// and optionally a file size limit in bytes; or a name and 0 for ten
// small runs in a row. Exits 0 when the run completed,
// 1 with the failure message on standard error when it failed.

#include "model/GrowthTables.h"
#include "model/OffsetSweep.h"
#include "output/ParallelSweep.h"
#include "output/RunDataFiles.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace tarnwick;

class FixedNames : public PlatformServices {
  public:
    explicit FixedNames(std::string fileName) : fileName_(std::move(fileName)) {}
    void showMessage(const std::string &text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    std::string showSaveDialog(DataFile file, const std::string &, const std::string &) override {
        return file == DataFile::profile ? fileName_ : fileName_ + ".area";
    }
    void setBusyPointer(bool) override {}
    CalendarDate today() override { return {1999, 8, 18}; }

  private:
    std::string fileName_;
};

long long numberOf(const char *text) {
    long long value = 0;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

// Ten default runs, each to files of its own, then a look at this
// process's children: one writer served them all, and none is a zombie.
int tenRuns(const std::string &prefix) {
    const FieldTexts typed{"10", "10000000", "0.01", "0.00125", "30", "300", "3", "1", "1"};
    const RunParameters p = readRunParameters(normalisedFields(typed));
    for (int run = 0; run < 10; ++run) {
        FixedNames services(prefix + std::to_string(run) + ".dat");
        RunDataFiles files(services);
        GrowthTables tables(p);
        const std::int16_t noAbort = 0;
        files.openProfileFile(p);
        const SweepOutcome outcome = runOffsetSweep(p, tables, files, noAbort, [] {});
        files.closeProfileFile();
        if (outcome != SweepOutcome::completed || files.failed())
            return 1;
        files.writeAreaFile(p);
    }
    int writers = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat))
            continue;
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 > stat.size() ||
            std::stoi(stat.substr(close + 4)) != ::getpid())
            continue;
        if (stat[close + 2] == 'Z') {
            std::fprintf(stderr, "a zombie: %s\n", stat.c_str());
            return 3;
        }
        writers += stat.find("(tarnwick-writer)") != std::string::npos;
    }
    if (writers != 1) {
        std::fprintf(stderr, "%d writer processes for ten runs\n", writers);
        return 4;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3)
        return 2;
    if (std::string(argv[2]) == "0")
        return tenRuns(argv[1]);
    if (argc > 3) {
        const auto limit = static_cast<rlim_t>(numberOf(argv[3]));
        const rlimit fileSize{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
            return 2;
    }
    // Some tens of megabytes over a few tenths of a second.
    const FieldTexts typed{"20", "10000000", "0.01", "0.00125", "1", "400", "3", "1", "1"};
    const RunParameters p = readRunParameters(normalisedFields(typed));
    FixedNames services(argv[1]);
    RunDataFiles files(services);
    GrowthTables tables(p);
    files.openProfileFile(p);
    SweepOutcome outcome = SweepOutcome::aborted;
    const int threads = static_cast<int>(numberOf(argv[2]));
    if (!files.failed() && threads == 1) {
        const std::int16_t noAbort = 0;
        outcome = runOffsetSweep(p, tables, files, noAbort, [] {});
    } else if (!files.failed()) {
        SweepProgress progress;
        outcome = runParallelSweep(p, tables, files, threads, progress);
    }
    files.closeProfileFile();
    if (outcome == SweepOutcome::completed && !files.failed())
        files.writeAreaFile(p);
    if (files.failed()) {
        std::fprintf(stderr, "%s\n", files.failureMessage().c_str());
        return 1;
    }
    return outcome == SweepOutcome::completed ? 0 : 1;
}
