#include "output/LineWriter.h"

#include <cerrno>

#include <unistd.h>

namespace tarnwick {

int writeWholeLines(int fd, std::string_view lines, std::uint64_t &fileBytes) {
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
    return 0;
}

} // namespace tarnwick
