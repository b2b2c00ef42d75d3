/*
 * Checks the size estimate made for a run before it starts, and the decisions taken from it. Field
 * texts become RunParameters, estimateRunSize turns these into a RunSize, and the typical byte
 * counts are compared with golden files, the largest ones with golden files or files written here.
 * The later tests feed a RunSize and an amount of free space to memoryShortage, diskRoom and
 * diskShortage, which accept, refuse or ask. ScriptedServices plays the user, so a test can also
 * prove that no question was put.
 */
#include "output/RunSize.h"
#include "DataFileRun.h"
#include "ScriptedServices.h"
#include "output/RunDataFiles.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <initializer_list>
#include <utility>

namespace tarnwick {
namespace {

// Fixes the first seven fields, so that cases differ only in savetheta and savetime. The golden
// files a case names must come from a run with these same values, or the comparison means nothing.
RunParameters parameters(const char *savetheta, const char *savetime) {
    return readRunParameters(normalisedFields(
        {"10", "10000000", "0.01", "0.00125", "30", "300", "3", savetheta, savetime}));
}

// This form of file_size throws when the file is missing, so a lost golden file fails the test
// instead of counting as 0 bytes. The result is a double because the estimates are.
double goldenBytes(const char *name) {
    return static_cast<double>(
        std::filesystem::file_size(std::filesystem::path(TARNWICK_GOLDEN_DIR) / name));
}

struct SizeCase {
    const char *name;
    const char *savetheta;
    const char *savetime;
    const char *profileFile;
    const char *areaFile;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SizeCase. Without it a failure would show the raw bytes of the struct.
void PrintTo(const SizeCase &c, std::ostream *os) {
    *os << c.name;
}

// The plain TESTs below use the same suite name. They do not clash with this fixture, because the
// parameterised tests are registered under the prefix GoldenRuns/.
class RunSizeEstimate : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RunSizeEstimate, IsCloseToTheFilesARunWrites) {
    const SizeCase &c = GetParam();
    const RunSize size = estimateRunSize(parameters(c.savetheta, c.savetime));
    const double profile = goldenBytes(c.profileFile);
    const double area = goldenBytes(c.areaFile);
    // The tolerance is a share of the real size: a file of 1,000,000 bytes accepts estimates from
    // 750,000 to 1,250,000. The area file is allowed twice that share.
    EXPECT_NEAR(size.profileFileBytes, profile, 0.25 * profile);
    EXPECT_NEAR(size.areaFileBytes, area, 0.5 * area);
    // Only a floor, 72,000 bytes, since no golden file records the memory a run takes.
    EXPECT_GT(size.memoryBytes, 5 * 180 * 10 * 8);
}

INSTANTIATE_TEST_SUITE_P(
    GoldenRuns, RunSizeEstimate,
    ::testing::Values(
        SizeCase{"defaults", "1", "1", "profile-defaults.dat", "area-defaults.dat"},
        SizeCase{"savetime3", "1", "3", "profile-savetime3.dat", "area-savetime3.dat"},
        SizeCase{"savetheta5", "5", "1", "profile-savetheta5.dat", "area-savetheta5.dat"},
        SizeCase{"savetheta200", "200", "1", "profile-savetheta200.dat", "area-savetheta200.dat"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RunSizeEstimate, LargestRunIsFarBeyondAnyDisk) {
    const RunParameters p = readRunParameters(
        normalisedFields({"16384", "10000000", "0.01", "0.00125", "1", "32767", "3", "1", "1"}));
    const RunSize size = estimateRunSize(p);
    // The product is about 9.7e10 numbers, so the limit is passed once a number takes some 10.4
    // bytes with its separator. Such counts do not fit 32-bit integers.
    EXPECT_GT(size.profileFileBytes, 1e12); // 16384 x 180 x 32768 numbers
    EXPECT_GT(size.memoryBytes, 8e9);       // the area rows of every offset
}

struct SizeTextCase {
    double bytes;
    const char *text;
};

TEST(RunSizeEstimate, SizesReadAsPeopleSayThem) {
    // Units go up in steps of 1000 and sizes from 1 kB on keep two significant digits. 9.96e9 is
    // the rounding edge: it must read "10 GB", not "10.0 GB".
    for (const SizeTextCase &c : {SizeTextCase{0, "0 bytes"}, SizeTextCase{999, "999 bytes"},
                                  SizeTextCase{1500, "1.5 kB"}, SizeTextCase{12345678, "12 MB"},
                                  SizeTextCase{9.96e9, "10 GB"}, SizeTextCase{1.6e12, "1.6 TB"}})
        EXPECT_EQ(sizeText(c.bytes), c.text) << c.bytes;
}

TEST(RunSizeEstimate, MemoryBeyondWhatIsFreeIsRefused) {
    const RunSize size = estimateRunSize(parameters("1", "1"));
    EXPECT_EQ(memoryShortage(size, 1e9), std::nullopt);
    const std::optional<std::string> refusal = memoryShortage(size, 1000);
    // Has to stop the test here, because the next line dereferences the optional.
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find("1 kB is free"), std::string::npos) << *refusal;
}

// Relies on the temporary folder's disk having less free space than this run needs, which is more
// than 1e12 bytes, yet enough for the ordinary run checked at the end.
TEST(RunSizeEstimate, DataFilesBeyondTheFreeDiskAreRefusedBeforeTheFileIsMade) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "tarnwick-largest-run.dat";
    // A file left by an earlier run would make the final existence check fail. Removing a file
    // that is not there is no error.
    std::filesystem::remove(file);
    const RunParameters p = readRunParameters(
        normalisedFields({"16384", "10000000", "0.01", "0.00125", "1", "32767", "3", "1", "1"}));

    testing::ScriptedServices services;
    // One name only: if the refusal brought the dialog back, ScriptedServices would report a
    // failure and throw.
    services.names = {file.string()};
    RunDataFiles files(services);
    files.openProfileFile(p);
    ASSERT_TRUE(files.failed());
    // rfind with position 0 tests the start of the text. The colon matters: a refusal after the
    // user answers No begins "The calculation was not started. Choose" instead.
    EXPECT_EQ(files.failureMessage().rfind("The calculation was not started: its data files need "
                                           "about ",
                                           0),
              0u)
        << files.failureMessage();
    EXPECT_NE(files.failureMessage().find(file.string()), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file));

    // The same path with an ordinary run passes, so the refusal above came from the size and not
    // from the folder.
    EXPECT_EQ(diskShortage(file.string(), estimateRunSize(parameters("1", "1")), services),
              std::nullopt);
    EXPECT_TRUE(services.questions.empty());
}

// The most the files can take never falls below what a run writes, however
// short its numbers: the golden runs, and runs of many short times and radii.
struct BoundCase {
    const char *name;
    FieldTexts fields;
    const char *golden; // the golden files' suffix, or nullptr to run it here
};

void PrintTo(const BoundCase &c, std::ostream *os) {
    *os << c.name;
}

// Each change pairs a pointer to a FieldTexts member with its new text; fields not listed keep
// their defaults. {&F::savetime, "3"} changes savetime alone, and if a field were listed twice the
// later text would win.
FieldTexts
withDefaults(std::initializer_list<std::pair<std::string FieldTexts::*, const char *>> changes) {
    FieldTexts f = testing::defaultFields();
    for (const auto &[field, text] : changes)
        f.*field = text;
    return f;
}

class DataFileBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(DataFileBound, IsNeverBelowTheFilesARunWrites) {
    const BoundCase &c = GetParam();
    const RunParameters p = testing::parametersOf(c.fields);
    double profile = 0;
    double area = 0;
    if (c.golden != nullptr) {
        profile = goldenBytes((std::string("profile-") + c.golden + ".dat").c_str());
        area = goldenBytes((std::string("area-") + c.golden + ".dat").c_str());
    } else {
        testing::ScratchFolder folder;
        testing::ScriptedServices services;
        // The profile name comes first because the names are handed out in the order the dialogs
        // appear.
        services.names = {folder / "profile.dat", folder / "area.dat"};
        RunDataFiles files(services);
        // A run stopped early would leave shorter files, and the bound would then hold without
        // proving anything.
        ASSERT_EQ(testing::runWithDataFiles(p, files), SweepOutcome::completed);
        ASSERT_FALSE(files.failed()) << files.failureMessage();
        profile = static_cast<double>(std::filesystem::file_size(folder / "profile.dat"));
        area = static_cast<double>(std::filesystem::file_size(folder / "area.dat"));
    }
    const RunSize size = estimateRunSize(p);
    // No tolerance here, unlike the typical sizes: a bound one byte too low could let a run start
    // that does not fit.
    EXPECT_GE(size.profileFileMostBytes, profile);
    EXPECT_GE(size.areaFileMostBytes, area);
}

// Where most numbers take 15 digits, the bound stays near the real size, so
// that a disk with room to spare is not questioned.
TEST(DataFileBound, IsNearTheFilesOfLongNumbers) {
    const RunSize size = estimateRunSize(parameters("1", "1"));
    const double written = goldenBytes("profile-defaults.dat") + goldenBytes("area-defaults.dat");
    // Together with the lower bound tested above, this keeps the largest size for the default run
    // between 1 and 1.5 times what is written.
    EXPECT_LT(size.profileFileMostBytes + size.areaFileMostBytes, 1.5 * written);
}

using F = FieldTexts;
// The nullptr cases run the calculation during the test, so they use radii of 1 and 3. A tinc of
// 0.123 up to a tmax of 4000 gives about 32,500 times.
INSTANTIATE_TEST_SUITE_P(
    Runs, DataFileBound,
    ::testing::Values(
        BoundCase{"defaults", testing::defaultFields(), "defaults"},
        BoundCase{"savetime3", withDefaults({{&F::savetime, "3"}}), "savetime3"},
        BoundCase{"savetime20", withDefaults({{&F::savetime, "20"}}), "savetime20"},
        BoundCase{"savetheta5", withDefaults({{&F::savetheta, "5"}}), "savetheta5"},
        BoundCase{"savetheta200", withDefaults({{&F::savetheta, "200"}}), "savetheta200"},
        BoundCase{"savetheta2_5", withDefaults({{&F::savetheta, "2.5"}}), "savetheta2_5"},
        BoundCase{"R1", withDefaults({{&F::corralradius, "1"}}), nullptr},
        BoundCase{"R1_tinc0_123", withDefaults({{&F::corralradius, "1"}, {&F::tinc, "0.123"}}),
                  nullptr},
        BoundCase{"R1_savetheta200_tinc0_123_tmax4000",
                  withDefaults({{&F::corralradius, "1"},
                                {&F::savetheta, "200"},
                                {&F::tinc, "0.123"},
                                {&F::tmax, "4000"}}),
                  nullptr},
        BoundCase{"R3_savetheta200_tinc0_123_savetime7",
                  withDefaults({{&F::corralradius, "3"},
                                {&F::savetheta, "200"},
                                {&F::tinc, "0.123"},
                                {&F::savetime, "7"}}),
                  nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

struct RoomCase {
    const char *name;
    double freeBytes;
    DiskRoom expected;
};

void PrintTo(const RoomCase &c, std::ostream *os) {
    *os << c.name;
}

class DiskRoomFor : public ::testing::TestWithParam<RoomCase> {};

// Typically 100 + 20 bytes, at most 150 + 30.
TEST_P(DiskRoomFor, TheTypicalAndTheLargestSize) {
    RunSize size;
    size.profileFileBytes = 100;
    size.areaFileBytes = 20;
    size.profileFileMostBytes = 150;
    size.areaFileMostBytes = 30;
    // The two files are added before comparing, and both limits are inclusive: 180 is enough, 179
    // down to 120 is uncertain, 119 is too little.
    EXPECT_EQ(diskRoom(size, GetParam().freeBytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    FreeSpace, DiskRoomFor,
    ::testing::Values(RoomCase{"plenty", 1e9, DiskRoom::enough},
                      RoomCase{"exactly the largest", 180, DiskRoom::enough},
                      RoomCase{"a byte short of the largest", 179, DiskRoom::uncertain},
                      RoomCase{"exactly the typical", 120, DiskRoom::uncertain},
                      RoomCase{"a byte short of the typical", 119, DiskRoom::tooLittle},
                      RoomCase{"none", 0, DiskRoom::tooLittle}),
    [](const auto &info) {
        // GoogleTest rejects test names with spaces, so "exactly the typical" is registered as
        // exactly_the_typical.
        std::string name = info.param.name;
        for (char &c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

// A run whose typical files fit the disk but whose largest do not is left
// to the user: Yes goes on, No refuses it; a clear case asks nothing.
struct QuestionCase {
    const char *name;
    // Shares rather than bytes, because the free space differs between machines and diskShortage
    // looks at the real disk.
    double typicalShare; // of the free space
    double mostShare;
    std::deque<bool> answers;
    bool asked;
    const char *refusalStart; // nullptr: the run may start
};

void PrintTo(const QuestionCase &c, std::ostream *os) {
    *os << c.name;
}

class DiskQuestion : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(DiskQuestion, AsksOnlyWhenTheLargestSizeDoesNotFit) {
    const QuestionCase &c = GetParam();
    testing::ScratchFolder folder;
    const std::string file = folder / "profile.dat";
    // diskShortage is not given this figure, so the free space may have changed by the time it
    // decides. Shares of 0.8 and 1.2 leave a fifth of margin either way.
    const std::optional<double> available = freeBytesFor(file);
    ASSERT_TRUE(available);
    RunSize size;
    size.profileFileBytes = c.typicalShare * *available;
    size.profileFileMostBytes = c.mostShare * *available;
    testing::ScriptedServices services;
    services.answers = c.answers;
    const std::optional<std::string> refusal = diskShortage(file, size, services);

    // Must be an ASSERT: front() on an empty vector below would be undefined.
    ASSERT_EQ(services.questions.size(), c.asked ? 1u : 0u);
    if (c.asked) {
        const std::string &question = services.questions.front();
        EXPECT_NE(question.find("usually need about " + sizeText(size.profileFileBytes)),
                  std::string::npos)
            << question;
        EXPECT_NE(question.find("up to " + sizeText(size.profileFileMostBytes)), std::string::npos)
            << question;
        EXPECT_NE(question.find("\"" + file + "\""), std::string::npos) << question;
        EXPECT_TRUE(question.ends_with("Start the calculation anyway?")) << question;
    }
    if (c.refusalStart == nullptr) {
        // The streamed *refusal is evaluated only when the expectation fails, and then the
        // optional does hold a text.
        EXPECT_EQ(refusal, std::nullopt) << *refusal;
    } else {
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->rfind(c.refusalStart, 0), 0u) << *refusal;
        EXPECT_NE(refusal->find("Choose a folder with more room"), std::string::npos);
    }
    // Holds whatever the answer was: the check itself must not create the file, even when the run
    // may start.
    EXPECT_FALSE(std::filesystem::exists(file));
}

// tooLittle has a Yes ready that must stay unused. If the question were asked by mistake, the
// count of questions would show it and the Yes would not hide it behind a refusal.
INSTANTIATE_TEST_SUITE_P(
    Answers, DiskQuestion,
    ::testing::Values(
        QuestionCase{"fits", 0.1, 0.2, {}, false, nullptr},
        QuestionCase{"uncertainYes", 0.8, 1.2, {true}, true, nullptr},
        QuestionCase{
            "uncertainNo", 0.8, 1.2, {false}, true, "The calculation was not started. Choose"},
        QuestionCase{"tooLittle",
                     1.2,
                     1.5,
                     {true},
                     false,
                     "The calculation was not started: its data files need about "}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace tarnwick
