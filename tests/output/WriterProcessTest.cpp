#include "DataFileRun.h"
#include "ScriptedServices.h"
#include "output/LineWriter.h"
#include "output/WriterProtocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tarnwick::testing {
namespace {

using Clock = std::chrono::steady_clock;

struct Process {
    pid_t pid;
    pid_t parent;
    char state;
    std::string name;
};

std::vector<Process> processes() {
    std::vector<Process> found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size())
            continue;
        Process process{std::stoi(pid), 0, stat[close + 2],
                        stat.substr(open + 1, close - open - 1)};
        process.parent = std::stoi(stat.substr(close + 4));
        found.push_back(process);
    }
    return found;
}

// The writer process a program started, once it is there; -1 when the
// program ended first (a busy machine may not look in time) or after ten
// seconds.
pid_t writerOf(pid_t program) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        for (const Process &process : processes()) {
            if (process.parent == program && process.name == "tarnwick-writer")
                return process.pid;
            if (process.pid == program && process.state == 'Z')
                return -1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -1;
}

// Waits for a process ended by a signal or by itself; -1 after ten seconds.
int waitFor(pid_t pid) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (Clock::now() < until) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return status;
        if (ended < 0)
            return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -1;
}

// Where a child's messages go: not beside its file, on a disk that may be full.
std::string errorsOf(const std::string &fileName) {
    return std::filesystem::temp_directory_path() /
           ("tarnwick-child-" + std::to_string(::getpid()) + "-" +
            std::filesystem::path(fileName).filename().string() + ".err");
}

// Starts the program that writes the long run's files to fileName; its
// standard error goes to errorsOf(fileName).
pid_t startChild(const std::string &fileName, int threads, long long fileSizeLimit = -1) {
    std::vector<std::string> arguments = {TARNWICK_DATA_FILE_CHILD, fileName,
                                          std::to_string(threads)};
    if (fileSizeLimit >= 0)
        arguments.push_back(std::to_string(fileSizeLimit));
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string errors = errorsOf(fileName);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A process group of its own, as a job of a shell has.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t child = -1;
    const int failed = ::posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? child : -1;
}

// The file's contents once nobody writes it any more: the lock is held
// until the last line handed over is written.
std::string settledContents(const std::string &fileName) {
    if (const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        ::flock(fd, LOCK_EX);
        ::close(fd);
    }
    return fileContents(fileName);
}

bool endsAtLineEnd(const std::string &text) {
    return text.empty() || text.ends_with("\r\n");
}

// Writers whose program has gone become this process's children, so that
// the tests can see them end, and reap them.
class WriterProcess : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    // Writers left to this process when their program ended.
    void TearDown() override {
        int status = 0;
        while (::waitpid(-1, &status, WNOHANG) > 0) {
        }
        const std::string mine = "tarnwick-child-" + std::to_string(::getpid()) + "-";
        for (const auto &entry :
             std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
            if (entry.path().filename().string().starts_with(mine))
                std::filesystem::remove(entry.path());
    }

    // The whole run's ProfileFile.
    static const std::string &reference(int threads) {
        static std::map<int, std::string> wholes;
        std::string &whole = wholes[threads];
        if (whole.empty()) {
            const std::string name = folder() / ("reference" + std::to_string(threads) + ".dat");
            const pid_t child = startChild(name, threads);
            const pid_t writer = writerOf(child);
            EXPECT_EQ(waitFor(child), 0);
            (void)waitFor(writer);
            whole = fileContents(name);
            EXPECT_GT(whole.size(), 10'000'000u);
        }
        return whole;
    }
    static const ScratchFolder &folder() {
        static ScratchFolder scratch;
        return scratch;
    }
};

enum class Victim { writer, program, programGroup };

struct KillCase {
    const char *name;
    Victim victim;
    int threads;
};

class KilledRuns : public WriterProcess, public ::testing::WithParamInterface<KillCase> {};

// Killed at any moment, the file is the start of the whole run's file and
// ends at a line end; a program that outlives its writer says why it failed.
TEST_P(KilledRuns, LeaveWholeLinesAndSayWhy) {
    const KillCase &c = GetParam();
    const std::string &whole = reference(c.threads);
    std::mt19937 random(static_cast<unsigned>(c.threads * 31 + static_cast<int>(c.victim)));
    // Killed once the file holds a random share of the whole run's: a moment
    // inside the writing however fast or busy the machine. Early enough that
    // the program has not yet handed over the rest, which the writer would
    // then finish.
    std::uniform_real_distribution<double> share(0.02, 0.35);
    // A busy machine may look too late, after the writing: such a trial
    // still has its file checked, and another is made, up to four times as
    // many as the kills inside the writing asked for.
    constexpr int trials = 8;
    int cutInside = 0;
    for (int trial = 0; cutInside < trials && trial < 4 * trials; ++trial) {
        const std::string name = folder() / (std::string(c.name) + std::to_string(trial) + ".dat");
        const pid_t program = startChild(name, c.threads);
        ASSERT_GT(program, 0);
        const pid_t writer = writerOf(program);
        if (writer < 0 && waitFor(program) == 0) {
            EXPECT_EQ(settledContents(name), whole) << "trial " << trial;
            continue;
        }
        ASSERT_GT(writer, 0) << "no tarnwick-writer beside the program";
        const auto target = static_cast<std::uintmax_t>(share(random) * whole.size());
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        const auto written = [&name] {
            std::error_code error;
            const std::uintmax_t size = std::filesystem::file_size(name, error);
            return error ? 0 : size;
        };
        while (written() < target && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (c.victim == Victim::writer)
            ::kill(writer, SIGKILL);
        else if (c.victim == Victim::program)
            ::kill(program, SIGKILL);
        else
            ::kill(-program, SIGKILL); // the job's whole process group
        const int status = waitFor(program);
        const std::string left = settledContents(name);
        SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(left.size()) +
                     " bytes");
        EXPECT_TRUE(endsAtLineEnd(left));
        EXPECT_TRUE(whole.starts_with(left)) << "the file is not the start of the whole run's";
        if (left.size() < whole.size())
            ++cutInside;
        if (c.victim == Victim::writer) {
            // The program outlives it, and reports the failed run unless it
            // had finished writing.
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) != 0) {
                EXPECT_NE(fileContents(errorsOf(name))
                              .find("the writer process ended unexpectedly (signal KILL)"),
                          std::string::npos)
                    << fileContents(errorsOf(name));
            } else {
                EXPECT_EQ(left, whole);
            }
        } else if (WIFSIGNALED(status)) {
            // The writer finishes what it was handed and leaves.
            EXPECT_NE(waitFor(writer), -1) << "the writer stays after its program was killed";
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(left, whole);
        }
        (void)waitFor(writer);
    }
    EXPECT_GT(cutInside, trials / 4) << "the kills landed outside the writing";
}

// A file that holds an earlier run's lines is emptied by the writer before
// the run's first line, while the program goes on: whenever the writer is
// killed, none of the lines of before is left, and a run that is let be
// writes its file exactly.
TEST_F(WriterProcess, AnEarlierRunsLinesDoNotOutliveItsWriter) {
    const std::string &whole = reference(1);
    std::string earlier; // longer than the run's file, and unlike any of it
    while (earlier.size() < whole.size() + 100'000)
        earlier += "9.99999999999999\t9.99999999999999\r\n";
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> pause(0, 4000); // microseconds
    constexpr int trials = 8;
    int retries = 0;
    for (int trial = 0; trial < trials; ++trial) {
        const std::string name = folder() / ("earlier" + std::to_string(trial) + ".dat");
        {
            std::ofstream out(name, std::ios::binary);
            out << earlier;
        }
        const pid_t program = startChild(name, 1);
        ASSERT_GT(program, 0);
        const pid_t writer = writerOf(program);
        if (writer < 0 && trial > 0 && waitFor(program) == 0 && retries++ < trials) {
            // Done before a busy machine looked: checked, and tried again.
            EXPECT_EQ(settledContents(name), whole);
            std::filesystem::remove(name);
            --trial;
            continue;
        }
        ASSERT_TRUE(writer > 0 || trial == 0) << "no tarnwick-writer beside the program";
        if (trial > 0) { // the first is let be
            std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
            ::kill(writer, SIGKILL);
        }
        (void)waitFor(program);
        (void)waitFor(writer);
        const std::string left = settledContents(name);
        SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(left.size()) +
                     " bytes");
        EXPECT_TRUE(endsAtLineEnd(left));
        EXPECT_TRUE(whole.starts_with(left)) << "lines of before are left in the file";
        if (trial == 0) {
            EXPECT_EQ(left, whole);
        }
        std::filesystem::remove(name);
    }
}

// The writer dies before it has emptied a file of before (it is stopped,
// then killed, with the file waiting for it): the program that outlives it
// cuts the lines of before away itself.
TEST_F(WriterProcess, AWriterKilledBeforeEmptyingLeavesNoLineOfBefore) {
    const auto openFile = [&](const std::string &name) {
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        return fd;
    };
    // This process's writer, started by a first file.
    {
        LineWriter first;
        first.start(openFile(folder() / "first.dat"));
        ASSERT_EQ(first.write("xoffset = 0\r\n"), 0);
        ASSERT_EQ(first.close(), 0);
    }
    const pid_t writer = writerOf(::getpid());
    ASSERT_GT(writer, 0);
    const std::string name = folder() / "before.dat";
    {
        std::ofstream out(name, std::ios::binary);
        for (int i = 0; i < 1000; ++i)
            out << "9.99999999999999\t9.99999999999999\r\n";
    }
    ASSERT_EQ(::kill(writer, SIGSTOP), 0);
    LineWriter file;
    file.start(openFile(name), -1, 0, true);
    ASSERT_EQ(::kill(writer, SIGKILL), 0);
    (void)waitFor(writer);
    EXPECT_NE(file.write("xoffset = 1\r\n"), 0) << "the writer is gone";
    (void)file.close();
    EXPECT_FALSE(file.writerEnded().empty());
    EXPECT_EQ(fileContents(name), "") << "lines of before are left in the file";
}

INSTANTIATE_TEST_SUITE_P(Table, KilledRuns,
                         ::testing::Values(KillCase{"writer1", Victim::writer, 1},
                                           KillCase{"writer4", Victim::writer, 4},
                                           KillCase{"program1", Victim::program, 1},
                                           KillCase{"program4", Victim::program, 4},
                                           KillCase{"group1", Victim::programGroup, 1},
                                           KillCase{"group4", Victim::programGroup, 4}),
                         [](const auto &info) { return std::string(info.param.name); });

struct LimitCase {
    const char *name;
    int threads;
    long long limit; // bytes, not at a line end
};

class LimitedRuns : public WriterProcess, public ::testing::WithParamInterface<LimitCase> {};

// Under a file size limit (ulimit -f) the file keeps whole lines and the
// message names the limit, not a broken pipe.
TEST_P(LimitedRuns, StopAtAWholeLineAndSayFileTooLarge) {
    const LimitCase &c = GetParam();
    const std::string &whole = reference(1);
    const std::string name = folder() / (std::string(c.name) + ".dat");
    const pid_t program = startChild(name, c.threads, c.limit);
    ASSERT_GT(program, 0);
    const int status = waitFor(program);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string left = settledContents(name);
    EXPECT_LE(static_cast<long long>(left.size()), c.limit);
    EXPECT_GT(left.size(), 0u);
    EXPECT_TRUE(endsAtLineEnd(left));
    EXPECT_TRUE(whole.starts_with(left));
    EXPECT_NE(fileContents(errorsOf(name)).find("File too large"), std::string::npos)
        << fileContents(errorsOf(name));
}

INSTANTIATE_TEST_SUITE_P(Table, LimitedRuns,
                         ::testing::Values(LimitCase{"header", 1, 1000},
                                           LimitCase{"oneThread", 1, 5'000'123},
                                           LimitCase{"fourThreads", 4, 7'777'777}),
                         [](const auto &info) { return std::string(info.param.name); });

// A small file system filled up: whole lines and "No space left on device".
// Mounting one takes root; elsewhere the test is skipped.
TEST_F(WriterProcess, AFullDiskKeepsWholeLines) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system takes root";
    const std::filesystem::path small = folder() / "small";
    std::filesystem::create_directory(small);
    if (::mount("tarnwick", small.c_str(), "tmpfs", 0, "size=40m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const std::string &whole = reference(1);
    for (const int threads : {1, 4}) {
        const std::string name = small / ("full" + std::to_string(threads) + ".dat");
        const pid_t program = startChild(name, threads);
        const pid_t writer = writerOf(program);
        // Once the run was let in and writes, both processes are held while
        // the disk fills, so that it fills under the run however busy the
        // machine is.
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists(name) || std::filesystem::file_size(name) == 0) {
            ASSERT_LT(Clock::now(), until) << fileContents(errorsOf(name));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::kill(program, SIGSTOP);
        ::kill(writer, SIGSTOP);
        EXPECT_LT(std::filesystem::file_size(name), whole.size());
        const std::string filler = small / "filler";
        if (const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) {
            const std::string block(1 << 20, 'x');
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            ::close(fd);
        }
        ::kill(writer, SIGCONT);
        ::kill(program, SIGCONT);
        const int status = waitFor(program);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << fileContents(errorsOf(name));
        const std::string left = settledContents(name);
        EXPECT_TRUE(endsAtLineEnd(left));
        EXPECT_TRUE(whole.starts_with(left));
        EXPECT_NE(fileContents(errorsOf(name)).find("No space left on device"), std::string::npos)
            << fileContents(errorsOf(name));
        (void)waitFor(writer);
        std::filesystem::remove(name);
        std::filesystem::remove(errorsOf(name));
        std::filesystem::remove(filler);
    }
    ::umount2(small.c_str(), MNT_DETACH);
}

// The program is found by its name alone; its one writer has a name of its
// own. Ten runs in one program start one writer and leave no zombie.
TEST_F(WriterProcess, OneWriterForManyRunsAndNoZombie) {
    const std::string name = folder() / "named.dat";
    pid_t program = startChild(name, 4);
    pid_t writer = writerOf(program);
    // A run done before a busy machine looked is made again.
    for (int retry = 0; writer < 0 && retry < 8 && waitFor(program) == 0; ++retry) {
        program = startChild(name, 4);
        writer = writerOf(program);
    }
    ASSERT_GT(writer, 0);
    int programs = 0;
    for (const Process &process : processes())
        if ((process.pid == program || process.parent == program) &&
            process.name == "data_file_child")
            ++programs;
    EXPECT_EQ(programs, 1);
    EXPECT_EQ(waitFor(program), 0);
    EXPECT_NE(waitFor(writer), -1);

    const std::string runs = folder() / "runs";
    const pid_t tenRuns = startChild(runs, 0);
    const int status = waitFor(tenRuns);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << fileContents(errorsOf(runs));
}

// The shared memory of this program's lines: kept for its next files, but
// never more than a few large ones' pages, nor more than a study's small
// files at once.
std::size_t sharedMemoriesHeld() {
    std::size_t held = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error)
                .string()
                .find("memfd:tarnwick-lines") != std::string::npos)
            ++held;
    }
    return held;
}

TEST_F(WriterProcess, SharedMemoryKeptForTheNextFilesIsBounded) {
    const auto writeFile = [&](const std::string &name, const std::string &lines) {
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        LineWriter file;
        file.start(fd);
        ASSERT_EQ(file.write(lines), 0);
        ASSERT_EQ(file.close(), 0);
        EXPECT_EQ(fileContents(name), lines);
    };
    // Small files one after another reuse one memory.
    const std::size_t before = sharedMemoriesHeld();
    for (int i = 0; i < 20; ++i)
        writeFile(folder() / "small.dat", "xoffset = " + std::to_string(i) + "\r\n");
    EXPECT_LE(sharedMemoriesHeld(), before + 1);
    // Large files fill their memories: only two stay held.
    std::string large;
    while (large.size() < writer::memoryBytes)
        large += "0.2792527\t3.05450486986025\t4.32088098655818\r\n";
    std::vector<std::unique_ptr<LineWriter>> open;
    for (int i = 0; i < 4; ++i) {
        const std::string name = folder() / ("large" + std::to_string(i) + ".dat");
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        open.push_back(std::make_unique<LineWriter>());
        open.back()->start(fd);
        ASSERT_EQ(open.back()->write(large), 0);
    }
    for (const auto &file : open)
        ASSERT_EQ(file->close(), 0);
    open.clear();
    EXPECT_GE(sharedMemoriesHeld(), 1U);
    EXPECT_LE(sharedMemoriesHeld(), before + 2);
}

// A stopped run's file is closed by the writer while the program goes on:
// once awaited, it holds every line handed over and nobody's lock, and this
// program holds it no more (the writer's close, which may wait for the
// disk, is the last).
TEST_F(WriterProcess, AFileClosedInTheBackgroundIsWholeAndFree) {
    const std::string name = folder() / "background.dat";
    std::string lines;
    for (int i = 0; lines.size() < (std::size_t{40} << 20); ++i)
        lines += "xoffset = " + std::to_string(i) + "\r\n";
    // The second time, the file is the one just closed, perhaps still closing.
    for (const int round : {1, 2}) {
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        struct stat status {};
        ASSERT_EQ(::fstat(fd, &status), 0);
        LineWriter file;
        file.start(fd);
        ASSERT_EQ(file.post(lines), 0);
        file.closeInBackground();
        EXPECT_FALSE(file.isOpen());
        for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            EXPECT_NE(std::filesystem::read_symlink(entry.path(), error), name);
        }
        LineWriter::awaitBackgroundClose(status.st_dev, status.st_ino);
        const int again = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(again, 0);
        EXPECT_EQ(::flock(again, LOCK_EX | LOCK_NB), 0) << "round " << round;
        ::close(again);
        EXPECT_EQ(fileContents(name), lines) << "round " << round;
    }
    LineWriter::awaitBackgroundCloses(); // nothing left: returns at once
}

struct LinkCase {
    const char *name;
    bool sharedFolder; // sticky and writable by anybody, as /tmp
    bool othersLink;   // the link belongs to another user
    bool refused;
};

class SymbolicLinks : public ::testing::TestWithParam<LinkCase> {};

// In a folder anybody may write to, a link another user put there may point
// at any file of the user's: it is refused, as the kernel's protected
// symlinks rule refuses to follow it. The dialog comes back.
TEST_P(SymbolicLinks, OfAnotherUserInASharedFolderAreRefused) {
    const LinkCase &c = GetParam();
    if (c.othersLink && ::geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user takes root";
    ScratchFolder folder;
    const std::filesystem::path place = folder / "place";
    std::filesystem::create_directory(place);
    ASSERT_EQ(::chmod(place.c_str(), c.sharedFolder ? 01777 : 0755), 0);
    const std::string target = folder / "target.dat";
    { std::ofstream(target) << "kept\n"; }
    const std::string link = place / "link.dat";
    std::filesystem::create_symlink(target, link);
    if (c.othersLink) {
        ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    }

    ScriptedServices services;
    const std::string other = folder / "other.dat";
    services.names = {link, other, folder / "area.dat"};
    RunDataFiles files(services);
    runWithDataFiles(parametersOf(defaultFields()), files);
    EXPECT_FALSE(files.failed()) << files.failureMessage();
    if (c.refused) {
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_NE(services.messages[0].find("symbolic link of another user"), std::string::npos)
            << services.messages[0];
        EXPECT_EQ(files.profileFileName(), other);
        EXPECT_EQ(fileContents(target), "kept\n");
    } else {
        EXPECT_TRUE(services.messages.empty());
        EXPECT_EQ(files.profileFileName(), link);
        EXPECT_TRUE(fileContents(target).starts_with("Tarnwick Version 2.0\r\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SymbolicLinks,
                         ::testing::Values(LinkCase{"othersInShared", true, true, true},
                                           LinkCase{"othersInPrivate", false, true, false},
                                           LinkCase{"ownInShared", true, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace tarnwick::testing
