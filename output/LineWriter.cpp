#include "output/LineWriter.h"

#include "output/WriterProtocol.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tarnwick {
namespace {

// The memory a file's lines are handed over in. Batches take at most half
// of it, so one is built while others are written. A file whose batches
// stay small takes half as much: every page of it is faulted in once, at
// microseconds a page, before a long run's file has reused it.
constexpr std::size_t sharedBytes = std::size_t{16} << 20;
constexpr std::size_t smallBatchesSharedBytes = std::size_t{8} << 20;
constexpr std::uint64_t smallBatch = std::uint64_t{3} << 20;
// The most batches handed over and not yet answered: the answers wait in
// the socket, which must never fill, or both sides would wait on each other.
constexpr std::size_t batchesInFlight = 32;
// The most bytes handed over and not yet written, beyond one batch: enough
// to keep the writer busy, and little for a stopped run's writer to finish
// before the file can be chosen again.
constexpr std::uint64_t bytesInFlight = std::uint64_t{4} << 20;

constexpr const char *writerName = "tarnwick-writer";

// The folder of the file that holds this code: the Python module when it is
// loaded as one, otherwise the program (through /proc, whatever its argv).
// Sets \p module when the code is in a loaded module.
std::filesystem::path codeFolder(bool &module) {
    static const char here = 0;
    Dl_info info{};
    link_map *map = nullptr;
    module = ::dladdr1(&here, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) != 0 &&
             map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0';
    std::error_code error;
    const std::filesystem::path file = module
                                           ? std::filesystem::absolute(map->l_name, error)
                                           : std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : file.parent_path();
}

// Where the writer program is: beside the program or module (the build tree
// puts a link there), or where it is installed relative to it. No absolute
// path is compiled in, so an installed tree can move and two builds in
// different folders give the same programs.
std::string writerProgram() {
    bool module = false;
    const std::filesystem::path folder = codeFolder(module);
    if (folder.empty())
        return {};
    std::vector<std::filesystem::path> places{folder / writerName};
#ifdef TARNWICK_WRITER_FROM_PROGRAM
    if (!module)
        places.push_back(folder / TARNWICK_WRITER_FROM_PROGRAM);
#endif
#ifdef TARNWICK_WRITER_FROM_MODULE
    if (module)
        places.push_back(folder / TARNWICK_WRITER_FROM_MODULE);
#endif
    for (const std::filesystem::path &place : places)
        if (::access(place.c_str(), X_OK) == 0)
            return place.lexically_normal().string();
    return {};
}

// "KILL" for SIGKILL, as kill -l names it.
std::string signalName(int signal) {
    const char *name = ::sigabbrev_np(signal);
    return name != nullptr ? name : std::to_string(signal);
}

// The one writer process of this program, started when the first data file
// is opened.
class WriterProcess {
  public:
    // Hands the file and its shared memory to the writer; returns the
    // program's end of the file's socket, or -1 when no writer can take it.
    int openFile(int fd, int memory, std::uint64_t memoryBytes, bool emptyFirst,
                 std::uint64_t prepareBytes) {
        std::lock_guard lock(mutex_);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!running() && !start())
                return -1;
            int sockets[2];
            if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0)
                return -1;
            const writer::OpenFile open{memoryBytes, fileSizeLimit(), emptyFirst ? 1U : 0U,
                                        prepareBytes};
            const int fds[3] = {fd, memory, sockets[1]};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
            iovec part{const_cast<writer::OpenFile *>(&open), sizeof open};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr *c = CMSG_FIRSTHDR(&message);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof fds);
            std::memcpy(CMSG_DATA(c), fds, sizeof fds);
            ssize_t n = 0;
            do
                n = ::sendmsg(control_, &message, MSG_NOSIGNAL);
            while (n < 0 && errno == EINTR);
            ::close(sockets[1]);
            if (n == sizeof open)
                return sockets[0];
            ::close(sockets[0]);
            forget(); // it has gone: start another
        }
        return -1;
    }

    void startEarly() {
        std::lock_guard lock(mutex_);
        if (!running())
            (void)start(); // a failure shows, and is tried again, at the first file
    }

    // Why the writer is gone, once a file's socket has closed unasked. The
    // writer closes none of its own accord, so it has ended.
    std::string ended() {
        std::lock_guard lock(mutex_);
        if (pid_ > 0 && owner_ == ::getpid()) {
            int status = 0;
            // Its descriptors are closed just before it ends.
            pid_t reaped = 0;
            for (int i = 0; i < 2000 && reaped == 0; ++i) {
                reaped = ::waitpid(pid_, &status, WNOHANG);
                if (reaped == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            if (reaped == pid_) {
                reason_ = WIFSIGNALED(status) ? std::string("the writer process ended "
                                                            "unexpectedly (signal ") +
                                                    signalName(WTERMSIG(status)) + ")"
                                              : "the writer process ended with status " +
                                                    std::to_string(WEXITSTATUS(status));
                pid_ = -1;
            }
            if (control_ >= 0)
                ::close(control_);
            control_ = -1;
        }
        return reason_.empty() ? std::string("the writer process ended") : reason_;
    }

  private:
    bool running() {
        if (owner_ != ::getpid()) {
            // A copy made by fork(): the writer belongs to the parent.
            if (control_ >= 0)
                ::close(control_);
            control_ = -1;
            pid_ = -1;
            owner_ = ::getpid();
        }
        return control_ >= 0;
    }

    void forget() {
        if (control_ >= 0)
            ::close(control_);
        control_ = -1;
        if (pid_ > 0) {
            int status = 0;
            (void)::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

    bool start() {
        const std::string program = writerProgram();
        if (program.empty())
            return false;
        int sockets[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0)
            return false;
        // The writer's end becomes its descriptor 3; dup2 onto itself would
        // keep close-on-exec.
        if (sockets[1] == writer::controlDescriptor) {
            const int moved = ::fcntl(sockets[1], F_DUPFD_CLOEXEC, 10);
            ::close(sockets[1]);
            sockets[1] = moved;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            posix_spawn_file_actions_addopen(&actions, standard, "/dev/null",
                                             standard == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, sockets[1], writer::controlDescriptor);
        // Another run of a study may have a file open this moment that a
        // library made without close-on-exec (NetCDF's); the writer would
        // keep it, and its lock, until it ends.
        posix_spawn_file_actions_addclosefrom_np(&actions, writer::controlDescriptor + 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        sigfillset(&signals);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        // A group of its own: Ctrl+C and a job's kill reach the program only.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                  POSIX_SPAWN_SETPGROUP);
        char *argv[] = {const_cast<char *>(writerName), nullptr};
        pid_t child = -1;
        const int failed = sockets[1] < 0 ? EMFILE
                                          : ::posix_spawn(&child, program.c_str(), &actions,
                                                          &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (sockets[1] >= 0)
            ::close(sockets[1]);
        if (failed != 0) {
            ::close(sockets[0]);
            return false;
        }
        control_ = sockets[0];
        pid_ = child;
        owner_ = ::getpid();
        reason_.clear();
        return true;
    }

    std::mutex mutex_;
    int control_ = -1;
    pid_t pid_ = -1;
    pid_t owner_ = 0; // the process that started the writer
    std::string reason_;
};

WriterProcess &writerProcess() {
    static WriterProcess *process = new WriterProcess; // lives until the program ends
    return *process;
}

bool sendBatch(int channel, std::uint64_t offset, std::uint64_t size) {
    const writer::Batch batch{offset, size};
    for (;;) {
        const ssize_t n = ::send(channel, &batch, sizeof batch, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        return n == sizeof batch;
    }
}

// 1 for a reply, 0 when the writer closed the socket, -1 when none is there
// yet (without waiting only).
int receiveReply(int channel, writer::Reply &reply, bool wait = true) {
    for (;;) {
        const ssize_t n = ::recv(channel, &reply, sizeof reply, wait ? 0 : MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return -1;
        return n == sizeof reply ? 1 : 0;
    }
}

// Shared memory no writer reads any more, kept for this program's next
// file: its pages are there already, where fresh memory faults each one in.
struct SharedMemory {
    int memory = -1; // the memfd
    char *mapped = nullptr;
    std::uint64_t bytes = 0;
    std::uint64_t touched = 0; // the pages written at some time, from the start
};
// As many as a study's runs at once may use, holding no more pages in all
// than a large run's few.
constexpr std::size_t sharedMemoryKept = 64;
constexpr std::uint64_t sharedMemoryKeptBytes = std::uint64_t{32} << 20;
std::mutex sharedMemoryMutex;
std::vector<SharedMemory> keptSharedMemory;
pid_t sharedMemoryOwner = 0;

void releaseSharedMemory(const SharedMemory &shared) {
    if (shared.mapped != nullptr)
        ::munmap(shared.mapped, shared.bytes);
    if (shared.memory >= 0)
        ::close(shared.memory);
}

// Kept memory of that size, or new; memory -1 when none can be made.
SharedMemory takeSharedMemory(std::uint64_t bytes) {
    {
        std::lock_guard lock(sharedMemoryMutex);
        if (sharedMemoryOwner != ::getpid()) {
            keptSharedMemory.clear(); // a fork()'s copy: the parent's memory
            sharedMemoryOwner = ::getpid();
        }
        for (auto kept = keptSharedMemory.begin(); kept != keptSharedMemory.end(); ++kept)
            if (kept->bytes == bytes) {
                const SharedMemory taken = *kept;
                keptSharedMemory.erase(kept);
                return taken;
            }
    }
    SharedMemory made;
    made.memory = ::memfd_create("tarnwick-lines", MFD_CLOEXEC);
    made.bytes = bytes;
    void *mapped = MAP_FAILED;
    if (made.memory >= 0 && ::ftruncate(made.memory, static_cast<off_t>(bytes)) == 0)
        mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, made.memory, 0);
    if (mapped == MAP_FAILED) {
        releaseSharedMemory(made);
        return {};
    }
    made.mapped = static_cast<char *>(mapped);
    return made;
}

void keepSharedMemory(const SharedMemory &shared) {
    {
        std::lock_guard lock(sharedMemoryMutex);
        std::uint64_t kept = shared.touched;
        for (const SharedMemory &other : keptSharedMemory)
            kept += other.touched;
        if (sharedMemoryOwner == ::getpid() && keptSharedMemory.size() < sharedMemoryKept &&
            kept <= sharedMemoryKeptBytes) {
            keptSharedMemory.push_back(shared);
            return;
        }
    }
    releaseSharedMemory(shared);
}

// Files closed in the background: the socket of each tells when the writer
// has written their lines and let go of their lock.
struct BackgroundClose {
    dev_t device;
    ino_t inode;
    int channel;
};
std::mutex backgroundMutex;
std::vector<BackgroundClose> backgroundCloses;
pid_t backgroundOwner = 0;

// Waits for the closes chosen by which (or only takes back those done).
template <class Which> void awaitCloses(Which which) {
    std::vector<BackgroundClose> waiting;
    {
        std::lock_guard lock(backgroundMutex);
        if (backgroundOwner != ::getpid()) {
            backgroundCloses.clear(); // a fork()'s copy: the parent's closes
            backgroundOwner = ::getpid();
        }
        std::erase_if(backgroundCloses, [&](const BackgroundClose &closing) {
            writer::Reply reply{};
            int got = 0;
            bool done = false;
            while (!done && (got = receiveReply(closing.channel, reply, false)) == 1)
                done =
                    reply.stage == writer::Stage::unlocked || reply.stage == writer::Stage::closed;
            done = done || got == 0;
            if (done)
                ::close(closing.channel);
            else if (which(closing))
                waiting.push_back(closing);
            return done || which(closing);
        });
    }
    for (const BackgroundClose &closing : waiting) {
        writer::Reply reply{};
        while (receiveReply(closing.channel, reply) == 1 &&
               reply.stage != writer::Stage::unlocked && reply.stage != writer::Stage::closed) {
        }
        ::close(closing.channel);
    }
}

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

LineWriter::~LineWriter() {
    (void)close();
}

void LineWriter::dropMark() {
    if (mark_ >= 0)
        ::close(mark_);
    mark_ = -1;
}

void LineWriter::start(int fd, int mark, std::uint64_t largestBatch, bool emptyFirst) {
    (void)close();
    mark_ = mark;
    error_ = 0;
    emptying_ = false;
    writerEnded_.clear();
    inFlight_.clear();
    handedBytes_ = 0;
    fileBytes_ = 0;
    fd_ = fd;
    // The shared memory is a file too: under a file size limit it is made
    // smaller, not past the limit.
    sharedBytes_ =
        largestBatch != 0 && largestBatch <= smallBatch ? smallBatchesSharedBytes : sharedBytes;
    // Written here, the file is emptied here, at once.
    const auto writtenHere = [&] {
        if (emptyFirst) {
            if (::ftruncate(fd, 0) != 0)
                error_ = errno;
            else if (const int again = reopenForReading(fd); again >= 0)
                ::close(again); // see emptyFile in tarnwick-writer
        }
    };
    if (const std::uint64_t limit = fileSizeLimit(); limit < sharedBytes_) {
        const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        sharedBytes_ = limit / page * page;
        if (sharedBytes_ < 4 * page)
            return writtenHere();
    }
    const SharedMemory shared = takeSharedMemory(sharedBytes_);
    if (shared.memory < 0)
        return writtenHere();
    // Fresh shared memory costs a few microseconds a page when first written
    // (a few milliseconds a section): for a run whose batches fill it within
    // a few, the writer sets its pages aside meanwhile, while the first
    // offset grows. A small run's would cost more than its whole writing.
    constexpr std::uint64_t largeBatch = std::uint64_t{2} << 20;
    const std::uint64_t prepareBytes =
        largestBatch >= largeBatch && shared.touched < sharedBytes_ ? sharedBytes_ : 0;
    channel_ = writerProcess().openFile(fd, shared.memory, sharedBytes_, emptyFirst, prepareBytes);
    if (channel_ < 0) {
        keepSharedMemory(shared);
        return writtenHere();
    }
    emptying_ = emptyFirst;
    memory_ = shared.memory;
    shared_ = shared.mapped;
    touched_ = shared.touched;
}

int LineWriter::answer(writer::Reply &reply, bool wait) {
    for (;;) {
        const int got = receiveReply(channel_, reply, wait);
        if (got != 1 || reply.stage != writer::Stage::emptied)
            return got;
        emptying_ = false;
        if (reply.error != 0 && error_ == 0)
            error_ = reply.error;
    }
}

bool LineWriter::settleOne(bool wait) {
    writer::Reply reply{};
    const int got = answer(reply, wait);
    if (got == -1)
        return true; // nothing yet
    if (got != 1) {
        writerGone();
        return false;
    }
    inFlight_.pop_front();
    if (reply.error != 0 && error_ == 0)
        error_ = reply.error;
    return true;
}

bool LineWriter::makeRoom(std::size_t bytes, std::uint64_t &offset, const std::atomic<bool> *stop) {
    while (error_ == 0) {
        if (inFlight_.empty()) {
            offset = 0;
            return true;
        }
        if (inFlight_.size() >= batchesInFlight) {
            if (!settleOne())
                return false;
            continue;
        }
        const std::uint64_t start = inFlight_.front().offset;
        const std::uint64_t end = inFlight_.back().offset + inFlight_.back().size;
        if (inFlight_.back().offset >= start) {
            // In use: start .. end. Free: after end, and before start.
            if (sharedBytes_ - end >= bytes) {
                offset = end;
                return true;
            }
            if (start >= bytes) {
                offset = 0;
                return true;
            }
        } else if (start - end >= bytes) { // in use: start .. the top, 0 .. end
            offset = end;
            return true;
        }
        if (!settleOneUnlessStopped(stop))
            return false;
    }
    return false;
}

bool LineWriter::settleOneUnlessStopped(const std::atomic<bool> *stop) {
    if (stop == nullptr)
        return settleOne();
    // Look at the stop now and then while the disk catches up. What is
    // there is taken without waiting: it may be only the file's emptying.
    pollfd readable{channel_, POLLIN, 0};
    while (!stop->load() && ::poll(&readable, 1, 1) <= 0) {
    }
    if (stop->load())
        return false;
    return settleOne(false);
}

bool LineWriter::awaitRoom(std::size_t bytes, const std::atomic<bool> &stop) {
    std::uint64_t offset = 0;
    if (error_ != 0 || channel_ < 0 || bytes > sharedBytes_ / 2)
        return true;
    return makeRoom(bytes, offset, &stop) || error_ != 0;
}

int LineWriter::post(std::string_view lines) {
    if (error_ != 0)
        return error_;
    if (fd_ < 0)
        return EBADF;
    if (channel_ < 0)
        return error_ = writeWholeLines(fd_, lines, fileBytes_);
    while (!lines.empty()) {
        // Batches end at line ends.
        std::size_t size = lines.size();
        const std::size_t largestBatch = sharedBytes_ / 2;
        if (size > largestBatch) {
            const std::size_t lastLineEnd = lines.rfind('\n', largestBatch - 1);
            size = lastLineEnd == std::string_view::npos ? largestBatch : lastLineEnd + 1;
        }
        std::uint64_t offset = 0;
        if (!makeRoom(size, offset))
            return error_;
        std::memcpy(shared_ + offset, lines.data(), size);
        buildOffset_ = offset;
        touched_ = std::max(touched_, offset + size);
        if (postBuilt(size) != 0)
            return error_;
        lines.remove_prefix(size);
    }
    return 0;
}

std::span<char> LineWriter::buildSpace(std::size_t bytes) {
    std::uint64_t offset = 0;
    if (error_ != 0 || channel_ < 0 || bytes > sharedBytes_ / 2 || !makeRoom(bytes, offset))
        return {};
    buildOffset_ = offset;
    touched_ = std::max(touched_, offset + bytes);
    return {shared_ + offset, bytes};
}

bool LineWriter::awaitPosting(std::size_t bytes, const std::atomic<bool> *stop) {
    const auto handedOver = [this] {
        std::uint64_t sum = 0;
        for (const InFlight &batch : inFlight_)
            sum += batch.size;
        return sum;
    };
    while (error_ == 0 && channel_ >= 0 && !inFlight_.empty() &&
           handedOver() + bytes > bytesInFlight)
        if (!settleOneUnlessStopped(stop))
            return error_ != 0; // a writer gone shows at the hand-over
    return true;
}

int LineWriter::postBuilt(std::size_t bytes) {
    // The answers already there, so that a failed write shows soon even to
    // a caller that never waits.
    writer::Reply reply{};
    while (error_ == 0 && channel_ >= 0 && !inFlight_.empty() && answer(reply, false) == 1) {
        inFlight_.pop_front();
        if (reply.error != 0)
            error_ = reply.error;
    }
    if (error_ != 0 || bytes == 0)
        return error_;
    (void)awaitPosting(bytes);
    if (error_ != 0)
        return error_;
    if (!sendBatch(channel_, buildOffset_, bytes)) {
        writerGone();
        return error_;
    }
    inFlight_.push_back({buildOffset_, bytes, handedBytes_});
    handedBytes_ += bytes;
    return 0;
}

int LineWriter::settle() {
    while (channel_ >= 0 && !inFlight_.empty() && settleOne()) {
    }
    return error_;
}

int LineWriter::write(std::string_view lines) {
    if (post(lines) != 0)
        return error_;
    return settle();
}

void LineWriter::writerGone() {
    if (error_ == 0)
        error_ = EPIPE;
    writerEnded_ = writerProcess().ended();
    // It empties the file before it writes any line, and says so first: if
    // it never said so, the file may still hold the lines of before.
    for (writer::Reply reply{}; emptying_ && answer(reply, false) == 1;) {
    }
    if (emptying_) {
        (void)::ftruncate(fd_, 0);
        emptying_ = false;
    }
    // It may have died inside a write: cut the file back to the last line
    // end of what it had been handed.
    struct stat status {};
    if (::fstat(fd_, &status) == 0) {
        const auto size = static_cast<std::uint64_t>(status.st_size);
        for (const InFlight &batch : inFlight_) {
            if (size <= batch.fileStart || size >= batch.fileStart + batch.size)
                continue;
            const std::string_view written(shared_ + batch.offset,
                                           static_cast<std::size_t>(size - batch.fileStart));
            const std::size_t lastLineEnd = written.rfind('\n');
            const std::uint64_t whole =
                batch.fileStart + (lastLineEnd == std::string_view::npos ? 0 : lastLineEnd + 1);
            (void)::ftruncate(fd_, static_cast<off_t>(whole));
            break;
        }
    }
    inFlight_.clear();
    dropChannel();
}

void LineWriter::dropChannel(bool memoryUnread) {
    if (channel_ >= 0)
        ::close(channel_);
    channel_ = -1;
    const SharedMemory shared{memory_, shared_, sharedBytes_, touched_};
    if (memoryUnread)
        keepSharedMemory(shared);
    else
        releaseSharedMemory(shared);
    memory_ = -1;
    shared_ = nullptr;
}

int LineWriter::close() {
    if (fd_ < 0)
        return 0;
    dropMark();
    // No more lines, said at once: the writer goes on from the last batch
    // to the close without waiting to be woken again. The file stays open
    // here until every batch is answered, for the repair if the writer dies.
    if (channel_ >= 0)
        ::shutdown(channel_, SHUT_WR);
    int error = settle();
    bool memoryUnread = false;
    if (channel_ >= 0) {
        // The writer closes the file and says how that went.
        ::close(fd_);
        fd_ = -1;
        writer::Reply reply{};
        while (answer(reply) == 1 && reply.stage != writer::Stage::closed) {
        }
        memoryUnread = reply.stage == writer::Stage::closed;
        if (!memoryUnread)
            writerGone();
        else if (reply.error != 0 && error_ == 0)
            error_ = reply.error;
        error = error_;
    }
    dropChannel(memoryUnread);
    if (fd_ >= 0 && ::close(fd_) != 0 && error == 0)
        error = errno;
    fd_ = -1;
    return error;
}

void LineWriter::closeInBackground() {
    if (channel_ < 0) {
        (void)close();
        return;
    }
    // Unmarked, the file shows to the next run as one to wait for.
    dropMark();
    // The batches handed over are written before the writer finds the
    // socket shut; it holds the file, and its lock, until they are. Its
    // close is the last, which may wait for the disk.
    struct stat status {};
    (void)::fstat(fd_, &status);
    ::close(fd_);
    fd_ = -1;
    ::shutdown(channel_, SHUT_WR);
    {
        std::lock_guard lock(backgroundMutex);
        if (backgroundOwner != ::getpid()) {
            backgroundCloses.clear();
            backgroundOwner = ::getpid();
        }
        backgroundCloses.push_back({status.st_dev, status.st_ino, channel_});
    }
    channel_ = -1;
    inFlight_.clear();
    dropChannel();
}

void LineWriter::startWriter() {
    writerProcess().startEarly();
}

void LineWriter::startWriterSoon() {
    try {
        std::thread([] { writerProcess().startEarly(); }).detach();
    } catch (const std::system_error &) { // no thread: started with the first file
    }
}

void LineWriter::awaitBackgroundClose(dev_t device, ino_t inode) {
    awaitCloses(
        [&](const auto &closing) { return closing.device == device && closing.inode == inode; });
}

void LineWriter::awaitBackgroundCloses() {
    awaitCloses([](const auto &) { return true; });
}

} // namespace tarnwick
