#include "DataFileRun.h"
#include "ScriptedServices.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace tarnwick::testing {
namespace {

using Events = std::vector<std::string>;

const std::string dataFileFilter = "Data File (*.dat)|*.dat";

TEST(ChooseDataFile, CancelShowsTheDialogAgainUntilANameIsGiven)
{
    ScratchFolder folder;
    ScriptedServices services;
    services.names = {"*.dat", "*.dat", folder / "profile.dat", "*.dat", folder / "area.dat"};
    RunDataFiles files(services);
    ASSERT_EQ(runWithDataFiles(parametersOf(defaultFields()), files), SweepOutcome::completed);

    ASSERT_EQ(services.dialogCalls.size(), 5u);
    for (const ScriptedServices::DialogCall& call : services.dialogCalls) {
        EXPECT_EQ(call.filter, dataFileFilter);
        EXPECT_EQ(call.fileName, "*.dat");
    }
    // The pointer turns busy as each dialog closes and stays so.
    EXPECT_EQ(services.events, (Events{"dialog", "busy", "dialog", "busy", "dialog", "busy",
                                       "dialog", "busy", "dialog", "busy"}));
    EXPECT_TRUE(services.messages.empty());
    expectGolden(fileContents(folder / "profile.dat"), "profile-defaults.dat");
    expectGolden(fileContents(folder / "area.dat"), "area-defaults.dat");
}

TEST(ChooseDataFile, NameWithoutExtensionIsUsedAsGiven)
{
    ScratchFolder folder;
    ScriptedServices services;
    services.names = {folder / "profile", folder / "area"};
    RunDataFiles files(services);
    ASSERT_EQ(runWithDataFiles(parametersOf(defaultFields()), files), SweepOutcome::completed);
    EXPECT_TRUE(std::filesystem::exists(folder / "profile"));
    EXPECT_TRUE(std::filesystem::exists(folder / "area"));
    EXPECT_FALSE(std::filesystem::exists(folder / "profile.dat"));
}

// Runs with the effective user of nobody while it lives, so that a folder
// without write access refuses even when the tests run as root.
class UnprivilegedUser {
public:
    explicit UnprivilegedUser(bool wanted) : active_(wanted && geteuid() == 0)
    {
        if (active_ && seteuid(65534) != 0)
            throw std::runtime_error("cannot take the effective user of nobody");
    }
    ~UnprivilegedUser()
    {
        if (active_ && seteuid(0) != 0)
            std::abort(); // every later test would run with the wrong rights
    }
    UnprivilegedUser(const UnprivilegedUser&) = delete;
    UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

private:
    bool active_;
};

struct UncreatableCase {
    std::string name;
    std::string relativePath; // inside the scratch folder
    int error;                // the system's reason
};

void PrintTo(const UncreatableCase& c, std::ostream* os) { *os << c.name; }

class UncreatableFile : public ::testing::TestWithParam<UncreatableCase> {};

TEST_P(UncreatableFile, IsReportedAndTheDialogComesBack)
{
    const UncreatableCase& c = GetParam();
    ScratchFolder folder;
    std::filesystem::create_directory(folder.path() / "folder.dat");
    std::ofstream(folder / "plain.dat") << "x";
    std::filesystem::create_directory(folder.path() / "readonly");
    std::filesystem::permissions(folder.path() / "readonly", std::filesystem::perms(0555));
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0777));

    const std::string bad = folder / c.relativePath;
    ScriptedServices services;
    // Refused for ProfileFile and again for AreaFile.
    services.names = {bad, folder / "profile.dat", bad, folder / "area.dat"};
    RunDataFiles files(services);
    {
        UnprivilegedUser nobody(c.error == EACCES);
        ASSERT_EQ(runWithDataFiles(parametersOf(defaultFields()), files),
                  SweepOutcome::completed);
    }
    EXPECT_FALSE(files.failed());

    EXPECT_EQ(services.events, (Events{"dialog", "busy", "message", "dialog", "busy", "dialog",
                                       "busy", "message", "dialog", "busy"}));
    ASSERT_EQ(services.messages.size(), 2u);
    for (const std::string& message : services.messages) {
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
    [](const ::testing::TestParamInfo<UncreatableCase>& info) { return info.param.name; });

TEST(FailedWrite, FullDeviceForProfileFileEndsTheRunWithItsReason)
{
    ScriptedServices services;
    services.names = {"/dev/full"};
    RunDataFiles files(services);
    const RunParameters p = parametersOf(defaultFields());
    // The header waits in the buffer; the first offset's flush meets the full disk.
    EXPECT_EQ(runWithDataFiles(p, files), SweepOutcome::aborted);
    ASSERT_TRUE(files.failed());
    const std::string message = files.failureMessage();
    EXPECT_NE(message.find("\"/dev/full\""), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(ENOSPC)), std::string::npos) << message;
    EXPECT_TRUE(services.messages.empty()); // the calculation shows it, in place of its own

    // Nothing after the failure asks for a file or reports success.
    files.closeProfileFile();
    files.writeAreaFile(p);
    EXPECT_EQ(services.dialogCalls.size(), 1u);
    EXPECT_TRUE(files.failed());
}

// Makes writes past a file size fail with EFBIG instead of a signal.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST(FailedWrite, DiskFullDuringTheRunKeepsWhatWasWritten)
{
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
    const std::size_t lastLineEnd = golden.rfind("\r\n", 10000 - 2) + 2;
    ASSERT_LT(lastLineEnd, 10000u);
    EXPECT_EQ(fileContents(folder / "profile.dat"), golden.substr(0, lastLineEnd));
}

TEST(FailedWrite, FullDeviceForAreaFileAsksForAnotherFile)
{
    ScratchFolder folder;
    ScriptedServices services;
    services.names = {folder / "profile.dat", "/dev/full", folder / "area.dat"};
    RunDataFiles files(services);
    ASSERT_EQ(runWithDataFiles(parametersOf(defaultFields()), files), SweepOutcome::completed);
    EXPECT_FALSE(files.failed()) << files.failureMessage();

    EXPECT_EQ(services.events, (Events{"dialog", "busy", "dialog", "busy", "message", "dialog",
                                       "busy"}));
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_NE(services.messages[0].find("\"/dev/full\""), std::string::npos);
    EXPECT_NE(services.messages[0].find(std::strerror(ENOSPC)), std::string::npos);
    expectGolden(fileContents(folder / "profile.dat"), "profile-defaults.dat");
    expectGolden(fileContents(folder / "area.dat"), "area-defaults.dat");
}

} // namespace
} // namespace tarnwick::testing
