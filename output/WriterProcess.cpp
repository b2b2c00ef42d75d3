#include "output/WriterProcess.h"

#include "output/WholeLines.h"
#include "output/WriterProtocol.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <spawn.h>
#include <sys/pidfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tarnwick {
namespace {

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

// Waits until the child ends, or for at most timeout; not at all where the
// system gives no pidfd.
void awaitEnd(pid_t child, std::chrono::milliseconds timeout) {
    const int process = ::pidfd_open(child, 0);
    if (process < 0)
        return;
    pollfd ended{process, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() < 0 || ::poll(&ended, 1, static_cast<int>(left.count()) + 1) >= 0 ||
            errno != EINTR)
            break;
    }
    ::close(process);
}

} // namespace

int WriterProcess::openFile(int fd, int memory, std::uint64_t memoryBytes, bool emptyFirst,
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

void WriterProcess::startEarly() {
    std::lock_guard lock(mutex_);
    if (!running())
        (void)start();
}

std::string WriterProcess::ended() {
    std::lock_guard lock(mutex_);
    if (pid_ > 0 && owner_ == ::getpid()) {
        int status = 0;
        // Its descriptors are closed just before it ends: its end is waited
        // for, up to a second.
        awaitEnd(pid_, std::chrono::seconds(1));
        const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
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

bool WriterProcess::running() {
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

void WriterProcess::forget() {
    if (control_ >= 0)
        ::close(control_);
    control_ = -1;
    if (pid_ > 0) {
        int status = 0;
        (void)::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

bool WriterProcess::start() {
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

WriterProcess &writerProcess() {
    static WriterProcess *process = new WriterProcess; // lives until the program ends
    return *process;
}

} // namespace tarnwick
