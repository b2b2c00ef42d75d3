#include "output/LineWriter.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnwick {
namespace {

// The writer process answers each batch of lines with the errno of its
// write, 0 when all went well.
bool sendAll(int socket, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool receiveAll(int socket, char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::recv(socket, data, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Size of each shared half: the most lines the writer process takes at
// once. The longest line a run can write (32767 radii) is well below it.
constexpr std::size_t halfSize = std::size_t{1} << 20;

struct Batch {
    std::uint64_t half;
    std::uint64_t size;
};

// The writer process: each batch names a half of the shared memory and the
// size of the lines in it; the answer is the errno of writing them, or 0.
// Only calls that are safe after fork() in a program with threads.
[[noreturn]] void serveLines(int socket, int fd, const char* shared)
{
    // Ctrl+C and a closed terminal reach the whole process group; the
    // program decides for itself how to end, and its lines still go out.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        ::sigaction(signal, &ignore, nullptr);
    ::setpgid(0, 0);
    // Nothing else of the program's stays open here: another run's writer
    // must see its end of the program, not wait for this one.
    const int low = socket < fd ? socket : fd;
    const int high = socket < fd ? fd : socket;
    if (low > 3)
        ::close_range(3, static_cast<unsigned>(low) - 1, 0);
    if (high > low + 1)
        ::close_range(static_cast<unsigned>(low) + 1, static_cast<unsigned>(high) - 1, 0);
    ::close_range(static_cast<unsigned>(high) + 1, ~0U, 0);

    std::uint64_t fileBytes = 0;
    int error = 0;
    for (;;) {
        Batch batch{};
        if (!receiveAll(socket, reinterpret_cast<char*>(&batch), sizeof batch) ||
            batch.half > 1 || batch.size > halfSize)
            break; // the program closed the file, or has gone
        if (error == 0)
            error = writeWholeLines(fd, {shared + batch.half * halfSize, batch.size}, fileBytes);
        if (!sendAll(socket, reinterpret_cast<const char*>(&error), sizeof error))
            break;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // The file is closed and its lock free: the program may go on.
    sendAll(socket, reinterpret_cast<const char*>(&error), sizeof error);
    ::_exit(error == 0 ? 0 : 1);
}

// Writer processes whose file is closed but which may not have ended yet.
std::mutex endingMutex;
std::vector<pid_t> endingWriters;

// Takes back those that have ended; a process of a large program takes a
// while to leave, and nobody need wait for it.
void reapEndedWriters()
{
    std::lock_guard lock(endingMutex);
    std::erase_if(endingWriters, [](pid_t writer) {
        int status = 0;
        const pid_t ended = ::waitpid(writer, &status, WNOHANG);
        return ended != 0; // ended, or not ours to wait for
    });
}

} // namespace

int writeWholeLines(int fd, std::string_view lines, std::uint64_t& fileBytes)
{
    std::size_t handed = 0;
    while (handed < lines.size()) {
        const ssize_t n = ::write(fd, lines.data() + handed, lines.size() - handed);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // A full disk may take part of a line: a cut number would still
            // read as a number, a wrong one. Keep the lines that arrived whole.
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

LineWriter::~LineWriter() { (void)close(); }

void LineWriter::start(int fd)
{
    (void)close();
    reapEndedWriters();
    error_ = 0;
    void* shared = ::mmap(nullptr, 2 * halfSize, PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    int sockets[2];
    if (shared != MAP_FAILED && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) == 0) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(sockets[0]);
            serveLines(sockets[1], fd, static_cast<const char*>(shared));
        }
        ::close(sockets[1]);
        if (child > 0) {
            ::close(fd); // the writer process holds it, and its lock
            channel_ = sockets[0];
            writer_ = child;
            shared_ = static_cast<char*>(shared);
            nextHalf_ = 0;
            underWay_ = false;
            return;
        }
        ::close(sockets[0]);
    }
    if (shared != MAP_FAILED)
        ::munmap(shared, 2 * halfSize);
    fd_ = fd;
    fileBytes_ = 0;
}

int LineWriter::post(std::string_view lines)
{
    if (error_ != 0)
        return error_;
    if (fd_ >= 0)
        return error_ = writeWholeLines(fd_, lines, fileBytes_);
    if (channel_ < 0)
        return EBADF;
    while (!lines.empty()) {
        // Batches end at line ends.
        std::size_t size = lines.size();
        if (size > halfSize) {
            const std::size_t lastLineEnd = lines.rfind('\n', halfSize - 1);
            size = lastLineEnd == std::string_view::npos ? halfSize : lastLineEnd + 1;
        }
        // The other half may still be being written; this one is free.
        std::memcpy(shared_ + static_cast<std::size_t>(nextHalf_) * halfSize, lines.data(), size);
        if (settle() != 0)
            return error_;
        const Batch batch{static_cast<std::uint64_t>(nextHalf_), size};
        if (!sendAll(channel_, reinterpret_cast<const char*>(&batch), sizeof batch))
            return error_ = EPIPE; // the writer process has gone
        underWay_ = true;
        nextHalf_ ^= 1;
        lines.remove_prefix(size);
    }
    return 0;
}

int LineWriter::settle()
{
    if (underWay_) {
        underWay_ = false;
        int error = 0;
        if (!receiveAll(channel_, reinterpret_cast<char*>(&error), sizeof error))
            error = EPIPE;
        if (error_ == 0)
            error_ = error;
    }
    return error_;
}

int LineWriter::write(std::string_view lines)
{
    if (post(lines) != 0)
        return error_;
    return settle();
}

int LineWriter::close()
{
    int error = isOpen() ? settle() : 0;
    if (fd_ >= 0) {
        if (::close(fd_) != 0 && error == 0)
            error = errno;
        fd_ = -1;
    }
    if (channel_ >= 0) {
        // No more lines: the writer process closes the file and says how
        // that went.
        ::shutdown(channel_, SHUT_WR);
        int closed = 0;
        if (!receiveAll(channel_, reinterpret_cast<char*>(&closed), sizeof closed))
            closed = EIO; // it ended without a word
        if (error == 0)
            error = closed;
        ::close(channel_);
        channel_ = -1;
        {
            std::lock_guard lock(endingMutex);
            endingWriters.push_back(writer_);
        }
        writer_ = -1;
        ::munmap(shared_, 2 * halfSize);
        shared_ = nullptr;
        reapEndedWriters();
    }
    return error;
}

void LineWriter::closeInBackground()
{
    if (channel_ < 0) {
        (void)close();
        return;
    }
    // The half under way is written before the writer process finds the
    // program gone; its answer goes nowhere.
    ::shutdown(channel_, SHUT_WR);
    ::close(channel_);
    channel_ = -1;
    underWay_ = false;
    {
        std::lock_guard lock(endingMutex);
        endingWriters.push_back(writer_);
    }
    writer_ = -1;
    ::munmap(shared_, 2 * halfSize);
    shared_ = nullptr;
}

void LineWriter::awaitBackgroundCloses()
{
    std::vector<pid_t> writers;
    {
        std::lock_guard lock(endingMutex);
        writers.swap(endingWriters);
    }
    for (const pid_t writer : writers) {
        int status = 0;
        while (::waitpid(writer, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

} // namespace tarnwick
