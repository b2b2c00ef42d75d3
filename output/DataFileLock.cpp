#include "output/DataFileLock.h"

#include "output/WholeLines.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarnwick {
namespace {

// The mark covers the file's first byte; it is a lock no run ever waits on.
struct flock markRange(short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    return range;
}

// How long a run waits for a stopped run's writer to finish a file: far
// longer than writing the lines it may hold takes, short enough for a
// window to stay responsive when some other program holds the lock.
constexpr auto finishingWait = std::chrono::seconds(2);

// Whether a description other than probe marks the file.
bool markedElsewhere(int probe) {
    struct flock range = markRange(F_WRLCK);
    return ::fcntl(probe, F_OFD_GETLK, &range) != 0 || range.l_type != F_UNLCK;
}

} // namespace

std::optional<int> lockDataFile(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + finishingWait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        // fd's description holds no lock of its own yet: any mark is another's.
        if (error != EWOULDBLOCK || markedElsewhere(fd) ||
            std::chrono::steady_clock::now() > deadline) {
            errno = error;
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Marked after the flock: a run that finds the file locked a moment
    // before sees the mark come, and is told. Where the file system makes
    // a flock a lock of the whole file (NFS), the mark cannot be had: a run
    // that finds the file locked is then told at once, as before.
    int mark = reopenForReading(fd);
    struct flock range = markRange(F_RDLCK);
    if (mark >= 0 && ::fcntl(mark, F_OFD_SETLK, &range) != 0) {
        ::close(mark);
        mark = -1;
    }
    return mark;
}

} // namespace tarnwick
