#include "output/LineWriter.h"

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace tarnwick {

std::uint64_t fileSizeLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return noFileSizeLimit;
    return limit.rlim_cur;
}

int writeWholeLines(int fd, std::string_view lines, std::uint64_t &fileBytes) {
    return writeWholeLines(fd, lines, fileBytes, fileSizeLimit());
}

int writeWholeLines(int fd, std::string_view lines, std::uint64_t &fileBytes,
                    std::uint64_t sizeLimit) {
    // Under a file size limit (ulimit -f) a write past it would end the
    // process, or stop inside a line: only the whole lines that fit go out.
    int beyondLimit = 0;
    if (fileBytes + lines.size() > sizeLimit) {
        const std::uint64_t room = sizeLimit > fileBytes ? sizeLimit - fileBytes : 0;
        const std::size_t lastLineEnd = room == 0
                                            ? std::string_view::npos
                                            : lines.rfind('\n', static_cast<std::size_t>(room) - 1);
        lines = lines.substr(0, lastLineEnd == std::string_view::npos ? 0 : lastLineEnd + 1);
        beyondLimit = EFBIG;
    }
    std::size_t handed = 0;
    while (handed < lines.size()) {
        const ssize_t n = ::write(fd, lines.data() + handed, lines.size() - handed);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // A full disk or a file size limit may take part of a line: a cut
            // number would still read as a number, a wrong one. Keep the
            // lines that arrived whole.
            std::size_t whole = 0;
            if (handed > 0) {
                const std::size_t lastLineEnd = lines.rfind('\n', handed - 1);
                whole = lastLineEnd == std::string_view::npos ? 0 : lastLineEnd + 1;
            }
            if (whole < handed)
                (void)::ftruncate(fd, static_cast<off_t>(fileBytes + whole));
            fileBytes += whole;
            return error;
        }
        handed += static_cast<std::size_t>(n);
    }
    fileBytes += handed;
    return beyondLimit;
}

} // namespace tarnwick
