/*
 * Runs whole sweeps through RunDataFiles and checks the two text files they leave, as bytes
 * against golden files and as lines and fields against the growth model. Scripted services supply
 * the file names and dates in order, the profile's before the area file's, and a scratch folder
 * holds the results. The DataFiles fixture makes one run for each test and thinning interval;
 * other tests cover an aborted run, a shared file name, a change of date and a second run. The
 * last tests check the rules that pick steps and directions, without any file.
 */
#include "DataFileRun.h"
#include "ScriptedServices.h"

#include "common/Conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarnwick::testing {
namespace {

// Both files open with these 11 lines, the last of them a single space. The tests count on that 11
// in their line arithmetic, so a line added here moves every index below.
const std::vector<std::string> defaultHeaderBlock = {
    "Tarnwick Version 2.0",
    "May 1998",
    "99/8/18",
    "Corral Radius: 10 nm",
    "Diffusion Coefficient: 10000000 nm/s",
    "Initial Concentration: 0.01 molecules/nm",
    "Refill Flux: 0.00125 molecules/s",
    "Time Allowed: 300 s",
    "Time Increment: 30 s",
    "Crystal Density: 3 molecules/nm",
    " ",
};

// 300 s in steps of 30 s: ten steps, and ten times.
const std::vector<std::string> everyTime = {"30",  "60",  "90",  "120", "150",
                                            "180", "210", "240", "270", "300"};

// The interval must be positive, or the loop would not move towards its end. An interval of 5
// gives 5, 10 and so on to 180, 36 directions; one above 180 would give none.
std::vector<int> directionsEvery(int interval) {
    std::vector<int> directions;
    for (int i = interval; i <= directionCount; i += interval)
        directions.push_back(i);
    return directions;
}

// One run with the start-up parameters but for the two thinning intervals.
struct FileCase {
    // Also picks the golden files, as in profile-savetime3.dat, so a new case needs two files of
    // its name.
    std::string name;
    std::string savetheta;
    std::string savetime;
    std::vector<int> writtenDirections;    // rows of every section, ascending
    std::vector<std::string> profileTimes; // times of the column header
    // The angle and the radii of one row. It is held apart from profileTimes because a row can
    // have fewer fields than the column header.
    std::size_t rowFields;                 // fields of every written row
    std::vector<std::string> areaTimes;    // times of the AreaFile rows
};

void PrintTo(const FileCase &c, std::ostream *os) {
    *os << c.name;
}

// The profile's column header always begins with step 1, saved or not, while the area file has
// rows for saved steps alone. With savetime 3 the steps 3, 6 and 9 are saved: the profile shows
// 30, 90, 180 and 270, the area file 90, 180 and 270. With 20 no step of the ten is saved, so the
// area file has no rows.
const FileCase fileCases[] = {
    {"defaults", "1", "1", directionsEvery(1), everyTime, 11, everyTime},
    {"savetime3",
     "1",
     "3",
     directionsEvery(1),
     {"30", "90", "180", "270"},
     5,
     {"90", "180", "270"}},
    {"savetime20", "1", "20", directionsEvery(1), {"30"}, 2, {}},
    {"savetheta5", "5", "1", directionsEvery(5), everyTime, 11, everyTime},
    {"savetheta200", "200", "1", {}, everyTime, 11, everyTime},
    // 5 / 2.5 equals 5 \ 2, and 2 does not divide 5: one row, never grown.
    {"savetheta2_5", "2.5", "1", {5}, everyTime, 2, everyTime},
};

class DataFiles : public ::testing::TestWithParam<FileCase> {
  protected:
    // A fatal failure here keeps GoogleTest from running the test body, so the tests need not
    // check the outcome again.
    void SetUp() override {
        const FileCase &c = GetParam();
        FieldTexts typed = defaultFields();
        typed.savetheta = c.savetheta;
        typed.savetime = c.savetime;
        parameters = parametersOf(typed);
        // folder and services are members declared before the texts, and the files stay on disk
        // until the fixture ends.
        services.names = {folder / "profile.dat", folder / "area.dat"};
        RunDataFiles files(services);
        ASSERT_EQ(runWithDataFiles(parameters, files), SweepOutcome::completed);
        ASSERT_FALSE(files.failed()) << files.failureMessage();
        profile = fileContents(folder / "profile.dat");
        area = fileContents(folder / "area.dat");
    }

    ScratchFolder folder;
    ScriptedServices services;
    RunParameters parameters;
    std::string profile;
    std::string area;
};

TEST_P(DataFiles, MatchTheirGoldenFilesByteForByte) {
    // Covers every byte; the tests after this one say in words what the golden files should hold,
    // so a wrong golden file does not pass unnoticed.
    expectGolden(profile, "profile-" + GetParam().name + ".dat");
    expectGolden(area, "area-" + GetParam().name + ".dat");
}

TEST_P(DataFiles, ProfileFileHasOneSectionPerOffset) {
    const FileCase &c = GetParam();
    const std::vector<std::string> lines = crlfLines(profile);
    // The 4 are the offset line, the blank, the column header and the closing blank. A full
    // section has 184 lines, one with savetheta 5 has 40, and one with savetheta 200 just the 4.
    const std::size_t sectionLines = 4 + c.writtenDirections.size();
    // Fatal, because the loops below reach lines by index. For the defaults it is 11 + 10 x 184 =
    // 1851.
    ASSERT_EQ(lines.size(), 11 + 10 * sectionLines);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 11), defaultHeaderBlock);

    // The first time shares its field with the words before it; the later times stand alone, so
    // they are appended from the second on.
    std::vector<std::string> columnHeader = {"theta (Rad)", "radius (nm) t = " + c.profileTimes[0]};
    columnHeader.insert(columnHeader.end(), c.profileTimes.begin() + 1, c.profileTimes.end());

    for (int x = 0; x < 10; ++x) {
        SCOPED_TRACE("xoffset " + std::to_string(x));
        // For offset 3 of a full file this is 11 + 3 x 184 = 563.
        const std::size_t first = 11 + static_cast<std::size_t>(x) * sectionLines;
        EXPECT_EQ(lines[first], "xoffset = " + std::to_string(x));
        EXPECT_EQ(lines[first + 1], " ");
        EXPECT_EQ(tabFields(lines[first + 2]), columnHeader);
        for (std::size_t r = 0; r < c.writtenDirections.size(); ++r) {
            const int i = c.writtenDirections[r];
            const std::vector<std::string> fields = tabFields(lines[first + 3 + r]);
            ASSERT_EQ(fields.size(), c.rowFields) << "direction " << i;
            // One degree in the model's pi, times the direction, in single precision.
            EXPECT_EQ(fields[0], numberText(static_cast<float>(3.14159265359 / 180 * i)));
        }
        // The closing blank line, the last that belongs to this section.
        EXPECT_EQ(lines[first + sectionLines - 1], " ");
    }
}

TEST_P(DataFiles, AreaFileHasOneRowPerSavedStep) {
    const FileCase &c = GetParam();
    const std::vector<std::string> lines = crlfLines(area);
    // The 11 lines of the header block, one column header, then the rows.
    ASSERT_EQ(lines.size(), 12 + c.areaTimes.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 11), defaultHeaderBlock);
    EXPECT_EQ(lines[11], "time (s)\tarea (nm^2) xoffset = 0\t1\t2\t3\t4\t5\t6\t7\t8\t9");
    for (std::size_t r = 0; r < c.areaTimes.size(); ++r) {
        const std::vector<std::string> fields = tabFields(lines[12 + r]);
        // The time and one area for each of the ten offsets.
        ASSERT_EQ(fields.size(), 11u);
        EXPECT_EQ(fields[0], c.areaTimes[r]);
    }
}

std::string caseName(const ::testing::TestParamInfo<FileCase> &info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(ThinningIntervals, DataFiles, ::testing::ValuesIn(fileCases), caseName);

// Text that is no number fails the test but still gives 0, so the caller goes on and reports its
// other values too.
double number(const std::string &text) {
    const std::optional<double> value = parseNumber(text);
    EXPECT_TRUE(value.has_value()) << "not a number: " << text;
    return value.value_or(0);
}

// Values a reader can check by hand against the growth model.
TEST(DataFileValues, DefaultRunHoldsTheModelsRadiiAndAreas) {
    ScratchFolder folder;
    ScriptedServices services;
    services.names = {folder / "profile.dat", folder / "area.dat"};
    const RunParameters p = parametersOf(defaultFields());
    RunDataFiles files(services);
    ASSERT_EQ(runWithDataFiles(p, files), SweepOutcome::completed);
    const std::vector<std::string> profile = crlfLines(fileContents(folder / "profile.dat"));
    const std::vector<std::string> area = crlfLines(fileContents(folder / "area.dat"));
    // Sizes are checked first, since the lines are reached by fixed index from here on.
    ASSERT_EQ(profile.size(), 11u + 10 * 184);
    ASSERT_EQ(area.size(), 22u);

    // xoffset 0: every direction has the wall at 10 nm and grows alike. Step 1
    // captures all 0.01 x 99 alpha / 2 molecules: r^2 = 1 + 0.33.
    const std::vector<std::string> direction1 = tabFields(profile[14]);
    // The captured 0.01 x 99 alpha / 2 molecules at 3 to the square nanometre add 0.165 alpha of
    // area. A sector's area is r^2 alpha / 2, so r^2 grows by 0.33 and alpha drops out.
    EXPECT_NEAR(number(direction1[1]), std::sqrt(1.33), 1e-13);
    // The texts are compared, not the numbers, so all 180 directions must agree to the last
    // printed digit.
    for (std::size_t r = 1; r < 180; ++r)
        EXPECT_EQ(tabFields(profile[14 + r]).at(1), direction1[1]) << "direction " << r + 1;
    // Past half the wall distance at step 7 (about 5.12 nm), no capture after.
    EXPECT_NEAR(number(direction1[7]), 5.12, 0.01);
    // Step 6 must still lie below the 5 nm mark, or step 7 could not have grown past it.
    EXPECT_LT(number(direction1[6]), 5.0);
    // Field 0 is the angle, so field s holds the radius at step s, here 8 to 10.
    for (std::size_t s = 8; s <= 10; ++s)
        EXPECT_EQ(direction1[s], direction1[7]) << "step " << s;

    // Each AreaFile value is the doubled sum of the 180 sector areas that
    // ProfileFile's radii give, capped at the corral area.
    const double alpha = 3.14159265359 / 180;
    for (int x = 0; x < 10; ++x) {
        // Skips the header block, the sections before and the three lines above the rows: 14 for
        // offset 0 and 198 for offset 1.
        const std::size_t first = 11 + static_cast<std::size_t>(x) * 184 + 3;
        for (std::size_t s = 1; s <= 10; ++s) {
            double sum = 0;
            for (std::size_t r = 0; r < 180; ++r) {
                const double radius = number(tabFields(profile[first + r]).at(s));
                sum += radius * radius * alpha / 2;
            }
            // The 180 directions cover half a turn, hence the doubling. The corral has a radius of
            // 10 nm, so no area may pass 100 pi.
            const double expected = std::min(2 * sum, 100 * 3.14159265359);
            const double written =
                number(tabFields(area[11 + s]).at(static_cast<std::size_t>(x) + 1));
            // The tolerance grows with the value, as the sum is made again from radii read back
            // from text and its rounding differs a little.
            EXPECT_NEAR(written, expected, 1e-11 * expected) << "xoffset " << x << " step " << s;
        }
    }
    // All 180 sectors have r^2 = 1.33 at step 1, and together they make a full circle of 1.33 pi.
    EXPECT_NEAR(number(tabFields(area[12]).at(1)), 1.33 * 3.14159265359, 1e-12);
}

// R 2 nm: at xoffset 0 the wall is 2 nm away and nothing is captured; at
// xoffset 1 direction 180 meets the wall at 1 nm. Those radii stay exactly 1
// nm, the same value at the end of one offset and the start of the next.
TEST(DataFileValues, RadiiThatNeverGrowReadOne) {
    ScratchFolder folder;
    ScriptedServices services;
    services.names = {folder / "profile.dat", folder / "area.dat"};
    FieldTexts typed = defaultFields();
    typed.corralradius = "2";
    // Three steps of 30 s, so each row holds an angle and three radii.
    typed.tmax = "90";
    RunDataFiles files(services);
    ASSERT_EQ(runWithDataFiles(parametersOf(typed), files), SweepOutcome::completed);
    const std::vector<std::string> lines = crlfLines(fileContents(folder / "profile.dat"));
    // A radius of 2 nm gives two offsets, 0 and 1: 11 + 2 x 184 = 379 lines.
    ASSERT_EQ(lines.size(), 11u + 2 * 184);
    const auto theta = [](int i) {
        return numberText(static_cast<float>(3.14159265359 / 180 * i));
    };
    for (int i = 1; i <= 180; ++i)
        EXPECT_EQ(lines[13 + static_cast<std::size_t>(i)], theta(i) + "\t1\t1\t1");
    EXPECT_EQ(lines[11 + 184 + 2], "theta (Rad)\tradius (nm) t = 30\t60\t90");
    // The last row of the section, direction 180: 11 + 184 + 3 + 179 = 377.
    EXPECT_EQ(lines[11 + 184 + 3 + 179], theta(180) + "\t1\t1\t1");
    EXPECT_NE(lines[11 + 184 + 3], theta(1) + "\t1\t1\t1"); // 3 nm to the wall: it grows
}

TEST(DataFileRuns, AbortDuringAnOffsetKeepsWhatWasWritten) {
    ScratchFolder folder;
    ScriptedServices services;
    // One name is enough, since an aborted run writes no area file.
    services.names = {folder / "profile.dat"};
    RunDataFiles files(services);
    // Direction 37 of step 4 at xoffset 3.
    const long directions = 3 * 10 * 180 + 3 * 180 + 37;
    // The count comes to 5400 + 540 + 37 = 5977: three whole offsets of 10 steps by 180
    // directions, three whole steps, then 37 directions of the next step.
    ASSERT_EQ(runWithDataFiles(parametersOf(defaultFields()), files, directions),
              SweepOutcome::aborted);
    // An abort is not a failure: the files report no error after it.
    EXPECT_FALSE(files.failed());
    EXPECT_EQ(services.dialogCalls.size(), 1u);

    const std::string written = fileContents(folder / "profile.dat");
    const std::vector<std::string> lines = crlfLines(written);
    // 11 header lines, three sections of 184, and the two lines that open offset 3.
    ASSERT_EQ(lines.size(), 565u);
    EXPECT_EQ(lines[563], "xoffset = 3");
    EXPECT_EQ(lines[564], " ");
    // Up to there, the file of the completed run.
    const std::string started = "xoffset = 3\r\n \r\n";
    const std::string completed = fileContents(goldenPath("profile-defaults.dat"));
    // Compares the first written.size() bytes of the golden file, so the text left must be an
    // exact beginning of it.
    EXPECT_TRUE(completed.compare(0, written.size(), written) == 0);
    EXPECT_EQ(written.substr(written.size() - started.size()), started);
}

TEST(DataFileRuns, SameNameForBothFilesLeavesTheAreaFile) {
    ScratchFolder folder;
    ScriptedServices services;
    services.names = {folder / "run.dat", folder / "run.dat"};
    RunDataFiles files(services);
    ASSERT_EQ(runWithDataFiles(parametersOf(defaultFields()), files), SweepOutcome::completed);
    // The profile is finished before the area file is written, so the second replaces the first,
    // with none of the longer profile's text left behind it.
    EXPECT_TRUE(fileContents(folder / "run.dat") == fileContents(goldenPath("area-defaults.dat")));
}

TEST(DataFileRuns, EachHeaderReadsTheDateWhenItIsWritten) {
    ScratchFolder folder;
    ScriptedServices services;
    services.names = {folder / "profile.dat", folder / "area.dat"};
    // The profile's header takes the first date and the area file's the second.
    services.dates = {{1999, 12, 31}, {2000, 1, 1}}; // the run passes midnight
    FieldTexts typed = defaultFields();
    typed.corralradius = "1.5";
    // One step of 30 s keeps the run short; only the headers matter here.
    typed.tmax = "30";
    RunDataFiles files(services);
    ASSERT_EQ(runWithDataFiles(parametersOf(typed), files), SweepOutcome::completed);
    EXPECT_EQ(crlfLines(fileContents(folder / "profile.dat")).at(2), "99/12/31");
    // The year is shown by two digits, so 2000 reads 00, while month and day get no leading zero.
    EXPECT_EQ(crlfLines(fileContents(folder / "area.dat")).at(2), "00/1/1");
    // One reading for each header; a date kept from the first would give 1 here and a wrong second
    // file.
    EXPECT_EQ(services.dateCalls, 2u);
}

TEST(DataFileRuns, SecondRunStartsItsTextsAfresh) {
    ScratchFolder folder;
    ScriptedServices services;
    // Two names for each of the two runs, in the order in which they are asked for.
    services.names = {folder / "p1.dat", folder / "a1.dat", folder / "p2.dat", folder / "a2.dat"};
    FieldTexts wide = defaultFields();
    // The first run differs from the second in its times, so text carried over from it would show
    // against the golden files.
    wide.savetime = "3";
    RunDataFiles files(services);
    ASSERT_EQ(runWithDataFiles(parametersOf(wide), files), SweepOutcome::completed);
    // Uses the same RunDataFiles object as the run before, which is the point of the test.
    ASSERT_EQ(runWithDataFiles(parametersOf(defaultFields()), files), SweepOutcome::completed);
    expectGolden(fileContents(folder / "p2.dat"), "profile-defaults.dat");
    expectGolden(fileContents(folder / "a2.dat"), "area-defaults.dat");
}

struct SelectionCase {
    std::string name;
    int index;             // step or thetaIndex
    // The whole number used for the integer quotient, while intervalValue keeps the fraction: 2
    // beside 2.5, or 4 beside 3.5.
    std::int16_t interval; // saveTime or saveTheta
    double intervalValue;  // savethetaValue
    bool savedStep;
    bool savedDirection;
    bool writtenDirection;
};

void PrintTo(const SelectionCase &c, std::ostream *os) {
    *os << c.name;
}

class SelectionTests : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionTests, FollowTheQuotients) {
    const SelectionCase &c = GetParam();
    // The direction tests take a 16-bit index, and the largest index in the cases, 32767, just
    // fits.
    const auto index = static_cast<std::int16_t>(c.index);
    EXPECT_EQ(isSavedStep(c.index, c.interval), c.savedStep);
    EXPECT_EQ(isSavedDirection(index, c.interval), c.savedDirection);
    EXPECT_EQ(isWrittenDirection(index, c.interval, c.intervalValue), c.writtenDirection);
}

// An index is selected when its true quotient equals its integer quotient. For saved ones both
// divide by the whole interval; for written directions the true quotient uses intervalValue. With
// 2 and 2.5, index 5 gives 2 and 2 and is written, but 10 gives 4 against 5 and is not. An
// interval of 0 must select nothing instead of dividing by zero.
INSTANTIATE_TEST_SUITE_P(
    Intervals, SelectionTests,
    ::testing::Values(SelectionCase{"everyOne", 7, 1, 1, true, true, true},
                      SelectionCase{"divides", 6, 3, 3, true, true, true},
                      SelectionCase{"doesNotDivide", 7, 3, 3, false, false, false},
                      SelectionCase{"firstWithThree", 1, 3, 3, false, false, false},
                      SelectionCase{"firstWithMinusOne", 1, -1, -1, true, true, true},
                      SelectionCase{"negativeDivides", 10, -5, -5, true, true, true},
                      SelectionCase{"negativeDoesNot", 12, -5, -5, false, false, false},
                      SelectionCase{"intervalAboveIndex", 180, 200, 200, false, false, false},
                      SelectionCase{"largestStepByItself", 32767, 32767, 32767, true, true, true},
                      // saveTheta 2, savethetaValue 2.5
                      SelectionCase{"halfIntervalFive", 5, 2, 2.5, false, false, true},
                      SelectionCase{"halfIntervalTen", 10, 2, 2.5, true, true, false},
                      SelectionCase{"halfIntervalFour", 4, 2, 2.5, true, true, false},
                      // saveTheta 4 from 3.5: 7 / 3.5 = 2 but 7 \ 4 = 1
                      SelectionCase{"threeAndAHalf", 7, 4, 3.5, false, false, false},
                      SelectionCase{"zeroSelectsNothing", 6, 0, 0, false, false, false},
                      SelectionCase{"zeroFromAFraction", 6, 0, 0.4, false, false, false}),
    [](const ::testing::TestParamInfo<SelectionCase> &info) { return info.param.name; });

} // namespace
} // namespace tarnwick::testing
