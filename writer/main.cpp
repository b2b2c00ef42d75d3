// tarnwick-writer: writes the data files of one program, whole lines only.
//
// The program starts it once and hands it every data file it writes. It
// takes no orders from the terminal: Ctrl+C, a closed terminal or a file
// size limit do not cut it short, so a line handed over is written whole
// even when the program itself is killed.

#include "output/WholeLines.h"
#include "output/WriterProtocol.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace tarnwick;

struct File {
    int channel = -1;
    int fd = -1;
    int memory = -1; // the memory file the lines lie in
    std::uint64_t memoryBytes = 0;
    const char *mapped = nullptr; // memory, once a large batch came
    std::uint64_t fileBytes = 0;
    std::uint64_t sizeLimit = noFileSizeLimit; // the program's when it opened the file
    bool emptyFirst = false;
    std::uint64_t prepareBytes = 0;
    int error = 0;
    std::uint64_t dropBelow = 0;  // batches numbered below are dropped
    std::uint64_t batchCount = 0; // taken so far
};

bool sendReply(int channel, const writer::Reply &reply) {
    for (;;) {
        const ssize_t n = ::send(channel, &reply, sizeof reply, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        return n == sizeof reply;
    }
}

// Takes a file handed over on the control socket; false once the program
// has closed it. A message that is not a file leaves `file` empty.
bool receiveFile(std::optional<File> &file) {
    file.reset();
    writer::OpenFile open{};
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))];
    iovec part{&open, sizeof open};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n = 0;
    do
        n = ::recvmsg(writer::controlDescriptor, &message, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    int fds[3] = {-1, -1, -1};
    int count = 0;
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            count = static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
            std::memcpy(fds, CMSG_DATA(c),
                        sizeof(int) * static_cast<std::size_t>(std::min(count, 3)));
        }
    if (n != sizeof open || count != 3) {
        for (int i = 0; i < std::min(count, 3); ++i)
            ::close(fds[i]);
        return true; // not a file: ignored
    }
    file.emplace();
    file->fd = fds[0];
    file->channel = fds[2];
    file->memoryBytes = open.memoryBytes;
    file->sizeLimit = open.fileSizeLimit;
    file->emptyFirst = open.emptyFirst != 0;
    file->prepareBytes = std::min(open.prepareBytes, open.memoryBytes);
    file->memory = fds[1];
    return true;
}

// The file's memory mapped, for a batch large enough to pay for it; null
// for a small one, which is sent from the memory file within the kernel.
// Mapping is the faster copy, but every small file's mapping and unmapping
// would stop the other files' threads to flush their address translations.
const char *mappedFor(File &file, const writer::Batch &batch) {
    if (file.mapped == nullptr && batch.size >= writer::mapFromBatchBytes) {
        void *memory = ::mmap(nullptr, file.memoryBytes, PROT_READ, MAP_SHARED, file.memory, 0);
        if (memory != MAP_FAILED)
            file.mapped = static_cast<const char *>(memory);
    }
    return file.mapped;
}

// Whether the rest of the batch numbered so is dropped: the program has
// stopped since it was handed over. The file's first piece, its header, is
// always written.
bool dropped(File &file, std::uint64_t number) {
    // Read from the memory file, which is mapped only for large batches.
    std::uint64_t count = 0;
    if (file.dropBelow == 0 && ::pread(file.memory, &count, sizeof count,
                                       static_cast<off_t>(file.memoryBytes)) == sizeof count)
        file.dropBelow = count;
    return number < file.dropBelow && file.fileBytes > 0;
}

// The file cut to a stopped run's last whole offset.
void cutFile(File &file, std::uint64_t size) {
    if (::ftruncate(file.fd, static_cast<off_t>(size)) != 0 ||
        ::lseek(file.fd, static_cast<off_t>(size), SEEK_SET) < 0)
        file.error = errno;
    else
        file.fileBytes = size;
}

// Writes a batch, in pieces that end at line ends so that a stop drops the
// rest of it within a piece.
void writeBatch(File &file, const writer::Batch &batch, std::uint64_t number) {
    if (batch.cutTo != writer::noCut)
        cutFile(file, batch.cutTo);
    const char *mapped = file.error == 0 ? mappedFor(file, batch) : nullptr;
    if (file.error != 0 || dropped(file, number))
        return;
    if (mapped == nullptr) {
        file.error = sendWholeLines(file.fd, file.memory, batch.offset, batch.size, file.fileBytes,
                                    file.sizeLimit);
        return;
    }
    std::string_view rest(mapped + batch.offset, static_cast<std::size_t>(batch.size));
    while (!rest.empty() && file.error == 0 &&
           !(rest.size() < batch.size && dropped(file, number))) {
        std::size_t piece = rest.size();
        if (piece > writer::pieceBytes) {
            const std::size_t lastLineEnd = rest.rfind('\n', writer::pieceBytes - 1);
            piece = lastLineEnd == std::string_view::npos ? rest.size() : lastLineEnd + 1;
        }
        file.error =
            writeWholeLines(file.fd, rest.substr(0, piece), file.fileBytes, file.sizeLimit);
        rest.remove_prefix(piece);
    }
}

// Serves one message on a file's socket; false once the file is closed.
bool serveBatch(File &file) {
    writer::Batch batch{};
    ssize_t n = 0;
    do
        n = ::recv(file.channel, &batch, sizeof batch, 0);
    while (n < 0 && errno == EINTR);
    if (n == sizeof batch) {
        const std::uint64_t number = file.batchCount++;
        if (file.error == 0 &&
            (batch.offset > file.memoryBytes || batch.size > file.memoryBytes - batch.offset))
            file.error = EINVAL;
        if (file.error == 0)
            writeBatch(file, batch, number);
        (void)sendReply(file.channel, {file.error, writer::Stage::written, file.fileBytes});
        return true;
    }
    // The program shut its side, or has gone: everything it handed over is
    // written. Nothing is left to guard, so the lock goes before the close,
    // which may wait for the disk: the next run, and a stopped program's
    // end, need not.
    (void)::flock(file.fd, LOCK_UN);
    (void)sendReply(file.channel, {file.error, writer::Stage::unlocked, file.fileBytes});
    if (::close(file.fd) != 0 && file.error == 0)
        file.error = errno;
    (void)sendReply(file.channel, {file.error, writer::Stage::closed, file.fileBytes});
    ::close(file.channel);
    ::close(file.memory);
    if (file.mapped != nullptr)
        ::munmap(const_cast<char *>(file.mapped), file.memoryBytes);
    return false;
}

// Cuts away the lines of before, and says so.
void emptyFile(File &file) {
    if (::ftruncate(file.fd, 0) != 0) {
        file.error = errno;
    } else if (const int again = reopenForReading(file.fd); again >= 0) {
        // On ext4 the next close of the emptied file, by anyone, starts
        // writing back whatever it holds by then (for a file rewritten in
        // place): here, while it holds nothing, so that the last close costs
        // what a new file's does.
        ::close(again);
    }
    (void)sendReply(file.channel, {file.error, writer::Stage::emptied, 0});
}

// Serves a file to its close.
void serveFile(File &file) {
    if (file.emptyFirst)
        emptyFile(file);
    // The pages of the memory, set aside before the program writes them: a
    // hint, so a failure is the program's own page faults, no more.
    if (file.prepareBytes != 0)
        (void)::fallocate(file.memory, 0, 0, static_cast<off_t>(file.prepareBytes));
    while (serveBatch(file)) {
    }
}

// Each file is served by a thread of its own, so that the files of a
// study's runs reach the page cache side by side, not one after another.
// A thread with no file waits on the control socket itself, and the one
// that takes a file serves it: a study's hundreds of small files are not
// handed from thread to thread. Before it serves, it starts another to
// wait in its place, unless one is waiting already.
class Servers {
  public:
    Servers() = default;
    Servers(const Servers &) = delete;
    Servers &operator=(const Servers &) = delete;

    // Serves files on this thread, and on the others it starts, until the
    // program has closed the control socket; then waits for every file
    // handed over to be served.
    void serveAll() {
        serveFiles();
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_); // no thread is started once the socket is closed
        }
        for (std::thread &thread : threads)
            thread.join();
    }

  private:
    void serveFiles() {
        for (;;) {
            std::optional<File> file;
            const bool open = receiveFile(file);
            std::unique_lock lock(mutex_);
            --waiting_;
            if (!open) {
                closed_ = true;
                return;
            }
            if (!file) {
                ++waiting_;
                continue;
            }
            if (waiting_ == 0)
                startAnother();
            lock.unlock();
            serveFile(*file);
            lock.lock();
            ++waiting_;
        }
    }

    // With no thread to be had, the files wait in the socket until this one
    // has served its own.
    void startAnother() {
        if (closed_)
            return; // the others see the socket closed too
        try {
            threads_.emplace_back([this] { serveFiles(); });
            ++waiting_;
        } catch (const std::system_error &) {
        }
    }

    std::mutex mutex_;
    std::size_t waiting_ = 1; // threads on the control socket: first this one
    bool closed_ = false;
    std::vector<std::thread> threads_;
};

} // namespace

int main() {
    // The terminal's signals reach the program's process group, not this
    // one; the program decides how to end, and its lines still go out. A
    // file size limit shows as the failed write it is.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGTSTP, SIGTTOU})
        ::sigaction(signal, &ignore, nullptr);
    ::close_range(writer::controlDescriptor + 1, ~0U, 0);
    // Each file keeps the size limit the program had when it opened it.
    if (rlimit limit{}; ::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }

    Servers servers;
    servers.serveAll();
    return 0;
}
