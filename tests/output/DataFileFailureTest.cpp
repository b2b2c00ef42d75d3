/*
 * Drives whole runs against scripted save dialogs and checks what becomes of the two data files
 * when a name is cancelled, cannot be created, is not a plain file, is held by another writer or
 * runs out of room. The scripted services hand out their names in order, one per dialog, and
 * record dialogs, busy pointer changes and messages, so each test compares that record with the
 * names it queued. A refused name brings a message and a new dialog, while a write that fails
 * during the sweep ends the run. Files that were completed are compared with the golden files, so
 * a refusal on the way must not change a byte.
 */
#include "DataFileRun.h"
#include "ScriptedServices.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarnwick::testing {
namespace {

using Events = std::vector<std::string>;

const std::string dataFileFilter = "Data File (*.dat)|*.dat";

TEST(ChooseDataFile, CancelShowsTheDialogAgainUntilANameIsGiven) {
    ScratchFolder folder;
    ScriptedServices services;
    // A dialog that comes back with "*.dat", the text it was opened with, counts as cancelled.
    // Here ProfileFile is cancelled twice and AreaFile once, which with the two real names makes
    // five dialogs.
    services.names = {"*.dat", "*.dat", folder / "profile.dat", "*.dat", folder / "area.dat"};
    RunDataFiles files(services);
    ASSERT_EQ(runWithDataFiles(parametersOf(defaultFields()), files), SweepOutcome::completed);

    ASSERT_EQ(services.dialogCalls.size(), 5u);
    for (const ScriptedServices::DialogCall &call : services.dialogCalls) {
        EXPECT_EQ(call.filter, dataFileFilter);
        // Each new dialog starts from the pattern again, also after a cancel.
        EXPECT_EQ(call.fileName, "*.dat");
    }
    // The pointer turns busy as each dialog closes and stays so.
    EXPECT_EQ(services.events, (Events{"dialog", "busy", "dialog", "busy", "dialog", "busy",
                                       "dialog", "busy", "dialog", "busy"}));
    // Cancelling is not an error: the dialog returns without a message.
    EXPECT_TRUE(services.messages.empty());
    expectGolden(fileContents(folder / "profile.dat"), "profile-defaults.dat");
    expectGolden(fileContents(folder / "area.dat"), "area-defaults.dat");
}

TEST(ChooseDataFile, EachDialogSaysWhichFileItAsksFor) {
    ScratchFolder folder;
    ScriptedServices services;
    // One cancel per file, so the repeated dialog must still name the file it was opened for:
    // profile twice, then area twice.
    services.names = {"*.dat", folder / "profile.dat", "*.dat", folder / "area.dat"};
    RunDataFiles files(services);
    ASSERT_EQ(runWithDataFiles(parametersOf(defaultFields()), files), SweepOutcome::completed);
    std::vector<DataFile> asked;
    for (const ScriptedServices::DialogCall &call : services.dialogCalls)
        asked.push_back(call.file);
    EXPECT_EQ(asked, (std::vector<DataFile>{DataFile::profile, DataFile::profile, DataFile::area,
                                            DataFile::area}));
}

TEST(ChooseDataFile, NameWithoutExtensionIsUsedAsGiven) {
    ScratchFolder folder;
    ScriptedServices services;
    services.names = {folder / "profile", folder / "area"};
    RunDataFiles files(services);
    ASSERT_EQ(runWithDataFiles(parametersOf(defaultFields()), files), SweepOutcome::completed);
    EXPECT_TRUE(std::filesystem::exists(folder / "profile"));
    EXPECT_TRUE(std::filesystem::exists(folder / "area"));
    // The name is taken literally: no ".dat" is added, although the dialog's filter asks for it.
    EXPECT_FALSE(std::filesystem::exists(folder / "profile.dat"));
}

// Runs with the effective user of nobody while it lives, so that a folder
// without write access refuses even when the tests run as root.
class UnprivilegedUser {
  public:
    // Only root needs to step down. For an ordinary user the missing write permission already
    // refuses, so the object does nothing.
    explicit UnprivilegedUser(bool wanted) : active_(wanted && geteuid() == 0) {
        if (active_ && seteuid(65534) != 0)
            throw std::runtime_error("cannot take the effective user of nobody");
    }
    // Only the effective user was changed, so the process may still return to root. A destructor
    // must not throw, which leaves ending the program as the way to report a failure here.
    ~UnprivilegedUser() {
        if (active_ && seteuid(0) != 0)
            std::abort(); // every later test would run with the wrong rights
    }
    // A copy would switch back to root when it is destroyed, while the first object still counts
    // on the lower rights.
    UnprivilegedUser(const UnprivilegedUser &) = delete;
    UnprivilegedUser &operator=(const UnprivilegedUser &) = delete;

  private:
    bool active_;
};

struct UncreatableCase {
    std::string name;
    std::string relativePath; // inside the scratch folder
    int error;                // the system's reason
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of the
// object's raw bytes.
void PrintTo(const UncreatableCase &c, std::ostream *os) {
    *os << c.name;
}

class UncreatableFile : public ::testing::TestWithParam<UncreatableCase> {};

// Each case fails to open for a different system reason, yet all must end alike: a message with
// the name and the reason, a new dialog, and a run that completes under the next name.
TEST_P(UncreatableFile, IsReportedAndTheDialogComesBack) {
    const UncreatableCase &c = GetParam();
    ScratchFolder folder;
    std::filesystem::create_directory(folder.path() / "folder.dat");
    // The temporary stream is closed at the end of the statement, so the plain file exists before
    // the run uses it as if it were a folder.
    std::ofstream(folder / "plain.dat") << "x";
    std::filesystem::create_directory(folder.path() / "readonly");
    std::filesystem::permissions(folder.path() / "readonly", std::filesystem::perms(0555));
    // Once the effective user is nobody, the good names must still be creatable in the scratch
    // folder, which belongs to the user running the tests.
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0777));

    const std::string bad = folder / c.relativePath;
    ScriptedServices services;
    // Refused for ProfileFile and again for AreaFile.
    services.names = {bad, folder / "profile.dat", bad, folder / "area.dat"};
    RunDataFiles files(services);
    {
        // Only the permission case depends on who is asking. The block ends before the files are
        // read back, so the checks run with the original rights.
        UnprivilegedUser nobody(c.error == EACCES);
        ASSERT_EQ(runWithDataFiles(parametersOf(defaultFields()), files), SweepOutcome::completed);
    }
    // A refused name that was replaced leaves no failure behind on the run.
    EXPECT_FALSE(files.failed());

    // Per file: the bad name gives dialog, busy, message, and the good one dialog, busy. The five
    // events come twice, for ProfileFile and then AreaFile.
    EXPECT_EQ(services.events, (Events{"dialog", "busy", "message", "dialog", "busy", "dialog",
                                       "busy", "message", "dialog", "busy"}));
    ASSERT_EQ(services.messages.size(), 2u);
    for (const std::string &message : services.messages) {
        EXPECT_NE(message.find("\"" + bad + "\""), std::string::npos) << message;
        EXPECT_NE(message.find(std::strerror(c.error)), std::string::npos) << message;
        EXPECT_NE(message.find("Choose another name or folder"), std::string::npos) << message;
    }
    expectGolden(fileContents(folder / "profile.dat"), "profile-defaults.dat");
    expectGolden(fileContents(folder / "area.dat"), "area-defaults.dat");
}

INSTANTIATE_TEST_SUITE_P(
    ChosenNames, UncreatableFile,
    ::testing::Values(UncreatableCase{"missingFolder", "absent/run.dat", ENOENT},
                      UncreatableCase{"nameIsAFolder", "folder.dat", EISDIR},
                      UncreatableCase{"folderIsAFile", "plain.dat/run.dat", ENOTDIR},
                      UncreatableCase{"folderWithoutWriteAccess", "readonly/run.dat", EACCES}),
    [](const ::testing::TestParamInfo<UncreatableCase> &info) { return info.param.name; });

TEST(FailedWrite, FileThatTakesNoDataEndsTheRunWithItsReason) {
    ScratchFolder folder;
    ScriptedServices services;
    services.names = {folder / "profile.dat"};
    RunDataFiles files(services);
    const RunParameters p = parametersOf(defaultFields());
    SweepOutcome outcome;
    {
        // The limit lasts only for this block, so the checks below and later tests run without it.
        FileSizeLimit limit(0);
        // The header waits in the buffer; the first offset's flush meets the full disk.
        outcome = runWithDataFiles(p, files);
    }
    EXPECT_EQ(outcome, SweepOutcome::aborted);
    ASSERT_TRUE(files.failed());
    const std::string message = files.failureMessage();
    EXPECT_NE(message.find("\"" + (folder / "profile.dat") + "\""), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(EFBIG)), std::string::npos) << message;
    EXPECT_TRUE(services.messages.empty()); // the calculation shows it, in place of its own
    // The file was created before the first write failed, so it exists but is empty.
    EXPECT_EQ(fileContents(folder / "profile.dat"), "");

    // Nothing after the failure asks for a file or reports success.
    files.closeProfileFile();
    // With the run already failed this must return before it opens a dialog. The count stays at
    // the one dialog that asked for ProfileFile.
    files.writeAreaFile(p);
    EXPECT_EQ(services.dialogCalls.size(), 1u);
    EXPECT_TRUE(files.failed());
}

TEST(FailedWrite, DiskFullDuringTheRunKeepsWhatWasWritten) {
    ScratchFolder folder;
    ScriptedServices services;
    services.names = {folder / "profile.dat"};
    RunDataFiles files(services);
    SweepOutcome outcome;
    {
        FileSizeLimit limit(10000); // within the first offset's section
        outcome = runWithDataFiles(parametersOf(defaultFields()), files);
    }
    EXPECT_EQ(outcome, SweepOutcome::aborted);
    ASSERT_TRUE(files.failed());
    const std::string message = files.failureMessage();
    EXPECT_NE(message.find("\"" + (folder / "profile.dat") + "\""), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(EFBIG)), std::string::npos) << message;

    // The disk took 10000 bytes; the line it took only part of is dropped.
    const std::string golden = fileContents(goldenPath("profile-defaults.dat"));
    // A match may start no later than 9998, so the line end it finds closes at 10000 or earlier.
    // Adding 2 steps past the "\r\n" and gives the length of the whole lines that fitted.
    const std::size_t lastLineEnd = golden.rfind("\r\n", 10000 - 2) + 2;
    // If a line ended exactly at 10000 nothing would be cut, and the test would no longer show
    // that a partial line is dropped.
    ASSERT_LT(lastLineEnd, 10000u);
    EXPECT_EQ(fileContents(folder / "profile.dat"), golden.substr(0, lastLineEnd));
}

// Unlike a failure during the sweep, one in AreaFile does not end the run: the results are still
// there to be written again under another name.
TEST(FailedWrite, FullDiskForAreaFileAsksForAnotherFile) {
    ScratchFolder folder;
    ScriptedServices services;
    services.names = {folder / "profile.dat", folder / "full.dat", folder / "area.dat"};
    // The disk fills up while the second file is written, and is freed
    // before the user names another.
    std::optional<FileSizeLimit> limit;
    services.onDialog = [&] {
        // The count includes the dialog now open. At 1 there is no limit to remove, at 2 the limit
        // is set before full.dat is written, and at 3 it is lifted in time for area.dat.
        if (services.dialogCalls.size() == 2)
            limit.emplace(1000);
        else
            limit.reset();
    };
    RunDataFiles files(services);
    ASSERT_EQ(runWithDataFiles(parametersOf(defaultFields()), files), SweepOutcome::completed);
    limit.reset();
    EXPECT_FALSE(files.failed()) << files.failureMessage();

    // The message follows the second busy because the name itself was accepted; it is the writing
    // that failed, and that leads to the third dialog.
    EXPECT_EQ(services.events,
              (Events{"dialog", "busy", "dialog", "busy", "message", "dialog", "busy"}));
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_NE(services.messages[0].find("\"" + (folder / "full.dat") + "\""), std::string::npos);
    EXPECT_NE(services.messages[0].find(std::strerror(EFBIG)), std::string::npos);
    expectGolden(fileContents(folder / "profile.dat"), "profile-defaults.dat");
    expectGolden(fileContents(folder / "area.dat"), "area-defaults.dat");
}

// A name that is not a plain file is refused before anything is opened, so
// a pipe cannot hold the window and a device cannot swallow the data.
struct NotAPlainFileCase {
    // Also chooses what the test body sets up: "fifo" and "socket" create one in the scratch
    // folder, any other name uses the device.
    std::string name;
    std::string kind; // how the message names it
};

void PrintTo(const NotAPlainFileCase &c, std::ostream *os) {
    *os << c.name;
}

class NotAPlainFile : public ::testing::TestWithParam<NotAPlainFileCase> {};

TEST_P(NotAPlainFile, IsRefusedWithoutOpeningAndTheDialogComesBack) {
    const NotAPlainFileCase &c = GetParam();
    ScratchFolder folder;
    std::string bad = folder / "special.dat";
    int socketFd = -1;
    if (c.name == "fifo") {
        ASSERT_EQ(::mkfifo(bad.c_str(), 0666), 0);
    } else if (c.name == "socket") {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path and its closing null must both fit into the fixed array that strcpy fills.
        ASSERT_LT(bad.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, bad.c_str());
        // Binding is what creates the socket's entry in the folder; nothing has to listen on it.
        ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    } else {
        // This device can be opened, but writes to it fail for lack of space. A message that calls
        // it a device therefore shows that the kind of file was checked, not that a write failed.
        bad = "/dev/full";
    }
    ScriptedServices services;
    // Refused for ProfileFile and again for AreaFile.
    services.names = {bad, folder / "profile.dat", bad, folder / "area.dat"};
    RunDataFiles files(services);
    // A pipe opened for writing would wait here for a reader, for ever.
    ASSERT_EQ(runWithDataFiles(parametersOf(defaultFields()), files), SweepOutcome::completed);
    if (socketFd >= 0)
        ::close(socketFd);

    EXPECT_EQ(services.events, (Events{"dialog", "busy", "message", "dialog", "busy", "dialog",
                                       "busy", "message", "dialog", "busy"}));
    ASSERT_EQ(services.messages.size(), 2u);
    for (const std::string &message : services.messages) {
        // The text runs straight on from the quoted name, as in "... is a socket", so kind has to
        // carry its own article.
        EXPECT_NE(message.find("\"" + bad + "\" is " + c.kind), std::string::npos) << message;
        EXPECT_NE(message.find("Choose another name or folder"), std::string::npos) << message;
    }
    expectGolden(fileContents(folder / "profile.dat"), "profile-defaults.dat");
    expectGolden(fileContents(folder / "area.dat"), "area-defaults.dat");
}

INSTANTIATE_TEST_SUITE_P(ChosenNames, NotAPlainFile,
                         ::testing::Values(NotAPlainFileCase{"fifo", "a named pipe (FIFO)"},
                                           NotAPlainFileCase{"socket", "a socket"},
                                           NotAPlainFileCase{"device", "a device"}),
                         [](const ::testing::TestParamInfo<NotAPlainFileCase> &info) {
                             return info.param.name;
                         });

// Another program holding the file, as a second window writing to it would.
class OtherWriter {
  public:
    // Opens without O_TRUNC, so existing contents survive. A flock lock belongs to the open file,
    // not to the process, so it also shuts out a run in this same process that opens the file
    // itself.
    explicit OtherWriter(const std::string &fileName)
        : fd_(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666)) {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0)
            throw std::runtime_error("cannot lock " + fileName);
    }
    // Closing the only descriptor of this open file also releases the lock.
    ~OtherWriter() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    OtherWriter(const OtherWriter &) = delete;
    OtherWriter &operator=(const OtherWriter &) = delete;

  private:
    int fd_;
};

TEST(OneWriterPerFile, AFileBeingWrittenIsLeftWholeAndTheDialogComesBack) {
    ScratchFolder folder;
    const std::string busy = folder / "busy.dat";
    std::ofstream(busy, std::ios::binary) << "another run's lines\r\n";
    ScriptedServices services;
    services.names = {busy, folder / "profile.dat", busy, folder / "area.dat"};
    RunDataFiles files(services);
    {
        // The lock is held for the whole run, so any wait for it has to end in a refusal, both for
        // ProfileFile and for AreaFile.
        OtherWriter other(busy);
        ASSERT_EQ(runWithDataFiles(parametersOf(defaultFields()), files), SweepOutcome::completed);
    }
    ASSERT_EQ(services.messages.size(), 2u);
    for (const std::string &message : services.messages)
        EXPECT_NE(message.find("\"" + busy + "\" is being written by another run"),
                  std::string::npos)
            << message;
    // Nothing was emptied before the lock was held.
    EXPECT_EQ(fileContents(busy), "another run's lines\r\n");
    expectGolden(fileContents(folder / "profile.dat"), "profile-defaults.dat");
    expectGolden(fileContents(folder / "area.dat"), "area-defaults.dat");
}

// A stopped run's writer finishing the file holds its lock, and the run no
// longer holds its mark: the next run waits for the writer, then writes the
// file as usual.
TEST(OneWriterPerFile, AStoppedRunsFileStillBeingWrittenIsWaitedFor) {
    ScratchFolder folder;
    const std::string finishing = folder / "finishing.dat";
    const int fd = ::open(finishing.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    // Locked through a bare descriptor rather than OtherWriter, so that the thread below can
    // release it by closing while the run is waiting.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::string lastLines = "the stopped run's last lines\r\n";
    ASSERT_EQ(::write(fd, lastLines.data(), lastLines.size()),
              static_cast<ssize_t>(lastLines.size()));
    // The lock is freed after 300 ms, so the run's wait has to last longer than that for the test
    // to pass.
    std::thread writer([fd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(fd);
    });
    ScriptedServices services;
    services.names = {finishing, folder / "area.dat"};
    RunDataFiles files(services);
    // EXPECT and not ASSERT: returning from here would destroy a thread that was not joined, which
    // ends the whole program.
    EXPECT_EQ(runWithDataFiles(parametersOf(defaultFields()), files), SweepOutcome::completed);
    writer.join();
    // The streamed text is evaluated only when the check fails, so messages[0] is not read while
    // the list is empty.
    EXPECT_TRUE(services.messages.empty()) << services.messages[0];
    // An exact match also shows that the stopped run's lines are gone.
    expectGolden(fileContents(finishing), "profile-defaults.dat");
}

TEST(OneWriterPerFile, TwoRunsOnOneFileOneIsToldAndTheOtherKeepsIt) {
    ScratchFolder folder;
    const std::string shared = folder / "profile.dat";
    ScriptedServices firstServices;
    firstServices.names = {shared, folder / "area.dat"};
    RunDataFiles first(firstServices);
    const RunParameters p = parametersOf(defaultFields());
    // The first run only opens the file here and writes its sections later, so the second run
    // meets it in the middle of its work.
    first.openProfileFile(p);
    ASSERT_FALSE(first.failed());

    ScriptedServices secondServices;
    // The second name lets the refused run go on; without it the repeated dialog would have no
    // name left to give.
    secondServices.names = {shared, folder / "second.dat"};
    RunDataFiles second(secondServices);
    second.openProfileFile(p);
    ASSERT_EQ(secondServices.messages.size(), 1u);
    EXPECT_NE(secondServices.messages[0].find("is being written by another run"),
              std::string::npos);
    second.closeProfileFile();

    GrowthTables tables(p);
    const std::int16_t noAbort = 0;
    // The first run sweeps only after the second was refused and closed, so the golden comparison
    // shows that neither step disturbed the shared file.
    ASSERT_EQ(runOffsetSweep(p, tables, first, noAbort, [] {}), SweepOutcome::completed);
    first.closeProfileFile();
    expectGolden(fileContents(shared), "profile-defaults.dat");

    // Once the first run has closed it, the file is free again.
    ScriptedServices thirdServices;
    thirdServices.names = {shared};
    RunDataFiles third(thirdServices);
    // Comes after the golden comparison because this run takes over the same file.
    third.openProfileFile(p);
    EXPECT_TRUE(thirdServices.messages.empty());
}

} // namespace
} // namespace tarnwick::testing
