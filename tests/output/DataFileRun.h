#pragma once

#include "model/GrowthTables.h"
#include "model/OffsetSweep.h"
#include "model/RunParameters.h"
#include "output/RunDataFiles.h"

#include <gtest/gtest.h>

#include <stdlib.h> // mkdtemp
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick::testing {

// The start-up texts of the nine input fields.
inline FieldTexts defaultFields() {
    return {"10", "10000000", "0.01", "0.00125", "30", "300", "3", "1", "1"};
}

inline RunParameters parametersOf(const FieldTexts &typed) {
    return readRunParameters(normalisedFields(typed));
}

// Drives the writer the way the calculation does: open, sweep, close, and
// the second file only after a completed sweep. The run is aborted after
// abortAfterDirections directions, and as soon as a write has failed.
inline SweepOutcome runWithDataFiles(const RunParameters &p, RunDataFiles &files,
                                     std::optional<long> abortAfterDirections = std::nullopt) {
    GrowthTables tables(p);
    std::int16_t abortRequested = 0;
    long directions = 0;
    files.openProfileFile(p);
    const SweepOutcome outcome = runOffsetSweep(p, tables, files, abortRequested, [&] {
        ++directions;
        if (files.failed() || (abortAfterDirections && directions == *abortAfterDirections))
            abortRequested = 1;
    });
    files.closeProfileFile();
    if (outcome == SweepOutcome::completed && !files.failed())
        files.writeAreaFile(p);
    return outcome;
}

inline std::string fileContents(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of a data file without their CR LF. Fails when a line is not
// ended by CR LF or a lone CR or LF occurs.
inline std::vector<std::string> crlfLines(const std::string &contents) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < contents.size()) {
        const std::size_t end = contents.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "last line not ended by CR LF";
            break;
        }
        std::string line = contents.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "lone CR or LF: " << line;
        lines.push_back(std::move(line));
        start = end + 2;
    }
    return lines;
}

inline std::vector<std::string> tabFields(const std::string &line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find('\t', start);
        fields.push_back(line.substr(start, end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

// A fresh folder for one test's files, removed afterwards.
class ScratchFolder {
  public:
    ScratchFolder() {
        const std::string pattern =
            (std::filesystem::temp_directory_path() / "tarnwick-output-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch folder");
        path_ = name.data();
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    std::string operator/(const std::string &name) const { return (path_ / name).string(); }
    const std::filesystem::path &path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Makes writes past a file size fail with EFBIG instead of a signal.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

inline std::filesystem::path goldenPath(const std::string &name) {
    return std::filesystem::path(TARNWICK_GOLDEN_DIR) / name;
}

// Compares a written file with its golden file byte for byte. With
// TARNWICK_UPDATE_GOLDEN set the golden file is rewritten instead, and the
// test fails so that a rewrite never passes unnoticed.
inline void expectGolden(const std::string &contents, const std::string &goldenName) {
    if (std::getenv("TARNWICK_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(goldenPath(goldenName), std::ios::binary) << contents;
        ADD_FAILURE() << "golden file " << goldenName << " rewritten";
        return;
    }
    const std::string golden = fileContents(goldenPath(goldenName));
    ASSERT_FALSE(golden.empty()) << "missing golden file " << goldenName;
    if (contents == golden)
        return;
    std::size_t at = 0;
    while (at < contents.size() && at < golden.size() && contents[at] == golden[at])
        ++at;
    const auto lineNumber =
        1 + std::count(golden.begin(), golden.begin() + static_cast<long>(at), '\n');
    const auto lineAt = [at](const std::string &text) {
        const std::size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t first = start == std::string::npos ? 0 : start + 1;
        return text.substr(first, text.find('\r', first) - first);
    };
    ADD_FAILURE() << goldenName << " differs from the written file at byte " << at << ", line "
                  << lineNumber << "\n  golden:  " << lineAt(golden)
                  << "\n  written: " << lineAt(contents) << "\n  sizes " << golden.size() << " and "
                  << contents.size();
}

} // namespace tarnwick::testing
