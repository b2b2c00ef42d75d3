#include "output/WholeLines.h"
#include "DataFileRun.h"
#include "ScriptedServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnwick::testing {
namespace {

// A run whose ProfileFile is some tens of megabytes, written over a few
// tenths of a second: many sections and many buffer flushes to land in.
FieldTexts longRun() {
    return {"20", "10000000", "0.01", "0.00125", "1", "400", "3", "1", "1"};
}

// Starts a child process that writes the run's ProfileFile to fileName.
pid_t startWriter(const std::string &fileName) {
    const pid_t child = ::fork();
    if (child == 0) {
        ScriptedServices services;
        services.names = {fileName, fileName + ".area"};
        RunDataFiles files(services);
        runWithDataFiles(parametersOf(longRun()), files);
        ::_exit(files.failed() ? 1 : 0);
    }
    return child;
}

// However the process ends, even by SIGKILL, the file holds whole CR LF
// lines: a number cut short would read as another, wrong number.
TEST(WholeLines, AKilledWriterLeavesOnlyCompleteLines) {
    ScratchFolder folder;
    const std::string reference = folder / "reference.dat";
    const auto started = std::chrono::steady_clock::now();
    const pid_t referenceWriter = startWriter(reference);
    ASSERT_GT(referenceWriter, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(referenceWriter, &status, 0), referenceWriter);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto runTime = std::chrono::steady_clock::now() - started;
    const std::string whole = fileContents(reference);
    ASSERT_GT(whole.size(), 10'000'000u);

    std::mt19937 random(20261220);
    // Within the first two thirds of the reference run's time: a run that
    // goes faster than the reference on a busy machine is still being written.
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(runTime).count() * 2 / 3);
    // A busy machine can make the runs slower or faster than the reference:
    // the trials go on past the forty until enough kills landed inside.
    constexpr int trials = 40;
    int cutInsideTheRun = 0;
    for (int trial = 0; trial < trials || (cutInsideTheRun <= trials / 4 && trial < 4 * trials);
         ++trial) {
        const std::string name = folder / ("killed-" + std::to_string(trial) + ".dat");
        const pid_t writer = startWriter(name);
        ASSERT_GT(writer, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(writer, SIGKILL);
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);

        // The lines handed over before the end are still being written; the
        // file's lock is held until they are.
        if (const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            ::flock(fd, LOCK_EX);
            ::close(fd);
        }
        const std::string left = fileContents(name);
        SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(left.size()) +
                     " bytes");
        EXPECT_TRUE(left.empty() || left.ends_with("\r\n"));
        EXPECT_TRUE(whole.starts_with(left)) << "the file is not the start of the whole run's";
        if (!left.empty() && left.size() < whole.size())
            ++cutInsideTheRun;
        std::filesystem::remove(name);
    }
    // The kills did land inside the writing, not only before or after it.
    EXPECT_GT(cutInsideTheRun, trials / 4);
}

// Under a file size limit, only the lines that fit whole go out, whether
// they are written from the program's memory or sent from a memory file by
// the writer; a line longer than a page sends the search for its start
// back over more than one read.
TEST(WholeLines, ASizeLimitKeepsTheLinesThatFitWhicheverWayTheyGo) {
    const std::string longLine = std::string(10'000, '7') + "\r\n";
    const std::string lines = "1\t2\r\n" + longLine + "3\t4\r\n" + longLine;
    const std::uint64_t afterFirst = 5, afterLong = afterFirst + longLine.size();
    struct Case {
        std::uint64_t held;  // bytes in the file before
        std::uint64_t limit; // the file's size limit
        std::uint64_t kept;  // bytes of lines that go out
    };
    const Case cases[] = {
        {0, noFileSizeLimit, lines.size()},
        {0, lines.size(), lines.size()},
        {0, lines.size() - 1, afterLong + 5},
        {0, afterLong + 4, afterLong},
        {0, afterLong, afterLong},
        {0, afterLong - 1, afterFirst},
        {0, afterFirst + 9'000, afterFirst},
        {0, 4, 0},
        {0, 0, 0},
        {100, 100 + afterLong + 1, afterLong},
        {100, 99, 0},
    };
    ScratchFolder folder;
    const int memory = ::memfd_create("lines", MFD_CLOEXEC);
    ASSERT_GE(memory, 0);
    constexpr std::uint64_t at = 1000; // the batch does not start the memory
    ASSERT_EQ(::pwrite(memory, lines.data(), lines.size(), at), static_cast<ssize_t>(lines.size()));
    for (const bool sent : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(sent ? "sent" : "written") + ", " + std::to_string(c.held) +
                         " held, limit " + std::to_string(c.limit));
            const std::string name = folder / "limited.dat";
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.held)), 0);
            ASSERT_EQ(::lseek(fd, 0, SEEK_END), static_cast<off_t>(c.held));
            std::uint64_t fileBytes = c.held;
            const int error = sent
                                  ? sendWholeLines(fd, memory, at, lines.size(), fileBytes, c.limit)
                                  : writeWholeLines(fd, lines, fileBytes, c.limit);
            ::close(fd);
            EXPECT_EQ(error, c.kept == lines.size() ? 0 : EFBIG);
            EXPECT_EQ(fileBytes, c.held + c.kept);
            const std::string file = fileContents(name);
            ASSERT_EQ(file.size(), c.held + c.kept);
            EXPECT_EQ(file.substr(static_cast<std::size_t>(c.held)),
                      lines.substr(0, static_cast<std::size_t>(c.kept)));
        }
    ::close(memory);
}

} // namespace
} // namespace tarnwick::testing
