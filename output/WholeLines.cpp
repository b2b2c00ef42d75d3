#include "output/WholeLines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

int reopenForReading(int fd) {
    struct stat file {
    }, again{};
    if (::fstat(fd, &file) != 0)
        return -1;
    const int reopened = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(),
                                O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (reopened >= 0 && (::fstat(reopened, &again) != 0 || again.st_dev != file.st_dev ||
                          again.st_ino != file.st_ino)) {
        ::close(reopened);
        return -1;
    }
    return reopened;
}

std::uint64_t fileSizeLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return noFileSizeLimit;
    return limit.rlim_cur;
}

int writeWholeLines(int fd, std::string_view lines, std::uint64_t &fileBytes) {
    return writeWholeLines(fd, lines, fileBytes, fileSizeLimit());
}

namespace {

// Hands size bytes to fd, `hand(from, count)` at a time, keeping whole lines
// only; `wholeWithin(n)` is the length of the first n bytes up to their last
// line end.
template <class Hand, class WholeWithin>
int handWholeLines(int fd, std::uint64_t size, std::uint64_t &fileBytes, std::uint64_t sizeLimit,
                   Hand hand, WholeWithin wholeWithin) {
    // Under a file size limit (ulimit -f) a write past it would end the
    // process, or stop inside a line: only the whole lines that fit go out.
    int beyondLimit = 0;
    if (fileBytes + size > sizeLimit) {
        size = wholeWithin(sizeLimit > fileBytes ? sizeLimit - fileBytes : 0);
        beyondLimit = EFBIG;
    }
    std::uint64_t handed = 0;
    while (handed < size) {
        const ssize_t n = hand(handed, size - handed);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // A full disk or a file size limit may take part of a line: a cut
            // number would still read as a number, a wrong one. Keep the
            // lines that arrived whole.
            const std::uint64_t whole = wholeWithin(handed);
            if (whole < handed)
                (void)::ftruncate(fd, static_cast<off_t>(fileBytes + whole));
            fileBytes += whole;
            return error;
        }
        handed += static_cast<std::uint64_t>(n);
    }
    fileBytes += handed;
    return beyondLimit;
}

} // namespace

int writeWholeLines(int fd, std::string_view lines, std::uint64_t &fileBytes,
                    std::uint64_t sizeLimit) {
    return handWholeLines(
        fd, lines.size(), fileBytes, sizeLimit,
        [&](std::uint64_t from, std::uint64_t count) {
            return ::write(fd, lines.data() + from, static_cast<std::size_t>(count));
        },
        [&](std::uint64_t n) -> std::uint64_t {
            const std::size_t lastLineEnd =
                n == 0 ? std::string_view::npos
                       : lines.rfind('\n', static_cast<std::size_t>(n) - 1);
            return lastLineEnd == std::string_view::npos ? 0 : lastLineEnd + 1;
        });
}

int sendWholeLines(int fd, int source, std::uint64_t offset, std::uint64_t size,
                   std::uint64_t &fileBytes, std::uint64_t sizeLimit) {
    return handWholeLines(
        fd, size, fileBytes, sizeLimit,
        [&](std::uint64_t from, std::uint64_t count) {
            auto at = static_cast<off_t>(offset + from);
            return ::sendfile(fd, source, &at,
                              static_cast<std::size_t>(std::min<std::uint64_t>(count, 1 << 30)));
        },
        [&](std::uint64_t n) -> std::uint64_t {
            // Read back from the end, a page's worth at a time: only a failed
            // or limited write looks for the line end.
            char piece[4096];
            while (n > 0) {
                const std::uint64_t count = std::min<std::uint64_t>(n, sizeof piece);
                const ssize_t got = ::pread(source, piece, static_cast<std::size_t>(count),
                                            static_cast<off_t>(offset + n - count));
                if (got != static_cast<ssize_t>(count))
                    return 0; // unreadable: no line is known whole
                if (const void *end = ::memrchr(piece, '\n', static_cast<std::size_t>(count)))
                    return n - count +
                           static_cast<std::uint64_t>(static_cast<const char *>(end) - piece) + 1;
                n -= count;
            }
            return 0;
        });
}

} // namespace tarnwick
