/*
 * Names, writes and locks the files that the shards of a study share in one folder. Complete files
 * come from writing a temporary file and renaming it over the target, with overwriting in place as
 * a last resort where the caller allows it. Locks are flock holds on open descriptors, so a lock
 * file lying in the folder means nothing by itself.
 */
#include "cli/StudyFiles.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarnwick::cli {
namespace fs = std::filesystem;

namespace {

std::string shardName(const char *stem, int shardIndex, int shardCount, const char *suffix) {
    if (shardCount == 1)
        return std::string(stem) + suffix;
    return std::string(stem) + "-" + std::to_string(shardIndex) + "-of-" +
           std::to_string(shardCount) + suffix;
}

bool writeAll(int fd, const std::string &text, std::string &reason) {
    // write may take only part of the text, so each turn goes on from where the last one stopped.
    // An empty text succeeds without a write.
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t written = ::write(fd, text.data() + at, text.size() - at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            reason = written < 0 ? std::strerror(errno) : "cannot be written";
            return false;
        }
        at += static_cast<std::size_t>(written);
    }
    return true;
}

// Emptying the file first gives its blocks back for the new text.
bool overwriteInPlace(const fs::path &path, const std::string &text) {
    // Without O_CREAT this only overwrites a file that is already there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string ignored;
    const bool written = writeAll(fd, text, ignored);
    return ::close(fd) == 0 && written;
}

} // namespace

std::string runFolder(std::size_t index, const std::string &run, bool twoLevel) {
    if (!twoLevel)
        return run;
    // Index 12345 gives part 12, padded to "part-0012". The size test keeps the unsigned
    // subtraction from wrapping once a part number has more than four digits.
    const std::string part = std::to_string(index / 1000);
    return "part-" + std::string(part.size() < 4 ? 4 - part.size() : 0, '0') + part + "/" + run;
}

std::string summaryName(int shardIndex, int shardCount) {
    return shardName("summary", shardIndex, shardCount, ".tsv");
}

std::string netcdfSummaryName(int shardIndex, int shardCount) {
    return shardName("summary", shardIndex, shardCount, ".nc");
}

std::string manifestName(int shardIndex, int shardCount) {
    return shardName("study", shardIndex, shardCount, ".json");
}

bool shardOfSummary(const std::string &name, int &k, int &n) {
    if (name == "summary.tsv") {
        k = 0;
        n = 1;
        return true;
    }
    const std::string_view prefix = "summary-", middle = "-of-", suffix = ".tsv";
    if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string shard =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const std::size_t at = shard.find(middle);
    if (at == std::string::npos)
        return false;
    const char *end = shard.data() + shard.size();
    // Each number must end exactly where its piece ends: "summary-2-of-5.tsv" gives 2 and 5, while
    // "summary-2x-of-5.tsv" is turned down. k and n may have changed even when the result is
    // false.
    return std::from_chars(shard.data(), shard.data() + at, k).ptr == shard.data() + at &&
           std::from_chars(shard.data() + at + middle.size(), end, n).ptr == end && n >= 1 &&
           k >= 0 && k < n;
}

bool writeWhole(const fs::path &path, const std::string &text, std::string &reason,
                bool inPlaceAtLast) {
    // The process number keeps two processes that write the same path out of each other's
    // temporary file.
    const std::string part = path.string() + "." + std::to_string(getpid()) + partSuffix;
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(part.c_str(), flags, 0644);
    if (fd < 0 && errno == EEXIST && ::unlink(part.c_str()) == 0)
        fd = ::open(part.c_str(), flags, 0644); // left by a process of this number before
    // reason keeps this first failure even if the overwriting then succeeds, so callers must go by
    // the return value.
    if (fd < 0) {
        reason = std::strerror(errno);
        return inPlaceAtLast && overwriteInPlace(path, text);
    }
    const bool written = writeAll(fd, text, reason);
    if (!written || ::close(fd) != 0 || ::rename(part.c_str(), path.c_str()) != 0) {
        // A failed write has set reason already; otherwise errno is read before unlink can change
        // it.
        if (written)
            reason = std::strerror(errno);
        ::unlink(part.c_str());
        return inPlaceAtLast && overwriteInPlace(path, text);
    }
    return true;
}

FolderLock::FolderLock(const fs::path &file, bool exclusive, int waitSeconds) {
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        reason_ = std::strerror(errno);
        return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    // LOCK_NB lets the wait have an end: a busy lock is tried again every 20 ms until the
    // deadline, other errors end the wait at once, and waitSeconds 0 gives up at the first busy
    // answer.
    while (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        busy_ = errno == EWOULDBLOCK;
        if (busy_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        reason_ = busy_ ? "another study is running in this folder" : std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Without LOCK_NB this waits if another process takes the lock during the change, since flock may
// drop the old hold before it has the new one.
void FolderLock::share() {
    if (fd_ >= 0)
        ::flock(fd_, LOCK_SH);
}

std::optional<double> freeBytesIn(fs::path dir) {
    std::error_code error;
    dir = fs::absolute(dir, error);
    // Climbs until a folder exists: for /data/a/b with only /data there, /data is asked. The last
    // test ends the climb at the root, which is its own parent.
    while (!dir.empty() && !fs::exists(dir, error) && dir.has_parent_path() &&
           dir.parent_path() != dir)
        dir = dir.parent_path();
    const fs::space_info space = fs::space(dir, error);
    if (error)
        return std::nullopt;
    return static_cast<double>(space.available);
}

std::string hostName() {
    // Zeroed and filled to one byte less than its size, so the name ends in a null even if it was
    // cut short.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace tarnwick::cli
