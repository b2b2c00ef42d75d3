#include "ScriptedServices.h"
#include "output/RunDataFiles.h"
#include "output/RunSize.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarnwick {
namespace {

RunParameters parameters(const char* savetheta, const char* savetime)
{
    return readRunParameters(
        normalisedFields({"10", "10000000", "0.01", "0.00125", "30", "300", "3", savetheta, savetime}));
}

double goldenBytes(const char* name)
{
    return static_cast<double>(std::filesystem::file_size(std::filesystem::path(TARNWICK_GOLDEN_DIR) / name));
}

struct SizeCase {
    const char* name;
    const char* savetheta;
    const char* savetime;
    const char* profileFile;
    const char* areaFile;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class RunSizeEstimate : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RunSizeEstimate, IsCloseToTheFilesARunWrites)
{
    const SizeCase& c = GetParam();
    const RunSize size = estimateRunSize(parameters(c.savetheta, c.savetime));
    const double profile = goldenBytes(c.profileFile);
    const double area = goldenBytes(c.areaFile);
    EXPECT_NEAR(size.profileFileBytes, profile, 0.25 * profile);
    EXPECT_NEAR(size.areaFileBytes, area, 0.5 * area);
    EXPECT_GT(size.memoryBytes, 5 * 180 * 10 * 8);
}

INSTANTIATE_TEST_SUITE_P(
    GoldenRuns, RunSizeEstimate,
    ::testing::Values(SizeCase{"defaults", "1", "1", "profile-defaults.dat", "area-defaults.dat"},
                      SizeCase{"savetime3", "1", "3", "profile-savetime3.dat", "area-savetime3.dat"},
                      SizeCase{"savetheta5", "5", "1", "profile-savetheta5.dat", "area-savetheta5.dat"},
                      SizeCase{"savetheta200", "200", "1", "profile-savetheta200.dat",
                               "area-savetheta200.dat"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunSizeEstimate, LargestRunIsFarBeyondAnyDisk)
{
    const RunParameters p = readRunParameters(
        normalisedFields({"16384", "10000000", "0.01", "0.00125", "1", "32767", "3", "1", "1"}));
    const RunSize size = estimateRunSize(p);
    EXPECT_GT(size.profileFileBytes, 1e12);  // 16384 x 180 x 32768 numbers
    EXPECT_GT(size.memoryBytes, 8e9);        // the area rows of every offset
}

struct SizeTextCase {
    double bytes;
    const char* text;
};

TEST(RunSizeEstimate, SizesReadAsPeopleSayThem)
{
    for (const SizeTextCase& c : {SizeTextCase{0, "0 bytes"}, SizeTextCase{999, "999 bytes"},
                                  SizeTextCase{1500, "1.5 kB"}, SizeTextCase{12345678, "12 MB"},
                                  SizeTextCase{9.96e9, "10 GB"}, SizeTextCase{1.6e12, "1.6 TB"}})
        EXPECT_EQ(sizeText(c.bytes), c.text) << c.bytes;
}

TEST(RunSizeEstimate, MemoryBeyondWhatIsFreeIsRefused)
{
    const RunSize size = estimateRunSize(parameters("1", "1"));
    EXPECT_EQ(memoryShortage(size, 1e9), std::nullopt);
    const std::optional<std::string> refusal = memoryShortage(size, 1000);
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find("1 kB is free"), std::string::npos) << *refusal;
}

TEST(RunSizeEstimate, DataFilesBeyondTheFreeDiskAreRefusedBeforeTheFileIsMade)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "tarnwick-largest-run.dat";
    std::filesystem::remove(file);
    const RunParameters p = readRunParameters(
        normalisedFields({"16384", "10000000", "0.01", "0.00125", "1", "32767", "3", "1", "1"}));

    testing::ScriptedServices services;
    services.names = {file.string()};
    RunDataFiles files(services);
    files.openProfileFile(p);
    ASSERT_TRUE(files.failed());
    EXPECT_EQ(files.failureMessage().rfind("The calculation was not started: its data files need "
                                           "about ",
                                           0),
              0u)
        << files.failureMessage();
    EXPECT_NE(files.failureMessage().find(file.string()), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file));

    EXPECT_EQ(diskShortage(file.string(), estimateRunSize(parameters("1", "1"))), std::nullopt);
}

} // namespace
} // namespace tarnwick
