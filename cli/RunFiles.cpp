/*
 * Notes what a run's data files look like and later tells whether they are still the same.
 * recordFile measures a file, recordLines turns records into text, readFinishedRun reads them back
 * from a run's result file, and filesDifference measures again and compares. recordLines and
 * readFinishedRun share one line layout: change one and the other must follow.
 */
#include "cli/RunFiles.h"

#include "cli/StudyFiles.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace tarnwick::cli {
namespace fs = std::filesystem;

namespace {

// Padded to sixteen digits, since checksums are compared as text: 255 gives fourteen zeros and
// then ff. The buffer suffices because 64 bits need at most 16 hex digits.
std::string hex(std::uint64_t value) {
    char text[17];
    const auto end = std::to_chars(text, text + sizeof text, value, 16);
    return std::string(16 - static_cast<std::size_t>(end.ptr - text), '0') +
           std::string(text, end.ptr);
}

} // namespace

std::optional<FileRecord> recordFile(const fs::path &path, const std::string &name,
                                     std::string &reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    std::uint64_t hash = 14695981039346656037ULL;
    std::uintmax_t size = 0;
    std::array<unsigned char, 1 << 16> block{};
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Taken before close, which may set errno anew.
            reason = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        // XOR first and multiply second is what makes it FNV-1a; the product wraps modulo 2^64, as
        // unsigned arithmetic does.
        for (ssize_t i = 0; i < got; ++i)
            hash = (hash ^ block[static_cast<std::size_t>(i)]) * 1099511628211ULL;
        size += static_cast<std::uintmax_t>(got);
    }
    ::close(fd);
    return FileRecord{name, size, hex(hash)};
}

std::string recordLines(const std::vector<FileRecord> &records) {
    std::string text;
    for (const FileRecord &r : records)
        text += "file\t" + r.name + "\t" + std::to_string(r.size) + "\t" + r.checksum + "\n";
    return text;
}

std::optional<FinishedRun> readFinishedRun(const fs::path &runDir) {
    std::ifstream in(runDir / resultFile, std::ios::binary);
    FinishedRun run;
    if (!in || !std::getline(in, run.row) || run.row.empty())
        return std::nullopt;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("file\t", 0) != 0)
            continue;
        // In "file\tarea.dat\t2000\tab12" the name starts at 5, a is 13 and b is 18, so the size
        // is read from 14 to 17 and the checksum from 19.
        const std::size_t a = line.find('\t', 5), b = line.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos)
            return std::nullopt;
        FileRecord record{line.substr(5, a - 5), 0, line.substr(b + 1)};
        if (std::from_chars(line.data() + a + 1, line.data() + b, record.size).ptr !=
            line.data() + b)
            return std::nullopt;
        run.files.push_back(std::move(record));
    }
    return run;
}

std::string filesDifference(const fs::path &runDir, const FinishedRun &run) {
    if (run.files.empty())
        return std::string(resultFile) + " records no data files";
    for (const FileRecord &recorded : run.files) {
        std::error_code error;
        const fs::path path = runDir / recorded.name;
        // symlink_status does not follow links, so a link in the file's place counts as missing
        // even when it points at an equal copy.
        if (!fs::is_regular_file(fs::symlink_status(path, error)))
            return recorded.name + " is missing";
        // The size is compared first, a cheap test that spares reading a file already known to
        // differ.
        const std::uintmax_t size = fs::file_size(path, error);
        if (error || size != recorded.size)
            return recorded.name + " has " + std::to_string(size) + " bytes, " + resultFile +
                   " records " + std::to_string(recorded.size);
        std::string reason;
        const std::optional<FileRecord> now = recordFile(path, recorded.name, reason);
        if (!now)
            return recorded.name + ": " + reason;
        if (now->checksum != recorded.checksum)
            return recorded.name + " differs from the file the run wrote (checksum " +
                   now->checksum + ", recorded " + recorded.checksum + ")";
    }
    return {};
}

} // namespace tarnwick::cli
