/*
 * Runs the offset sweep on several threads and checks that it writes what the one-thread sweep
 * writes. parallelRun and serialRun take the same path: open the profile under a scripted name,
 * sweep, close it, write the area file, then read both back as text. The stop tests call
 * runParallelSweep themselves, with a SweepProgress through which another thread watches the
 * written offsets and asks for a stop, or with a file size limit in place of a full disk. In each
 * run the profile is opened before the sweep and closed before its text is read.
 */
#include "DataFileRun.h"
#include "ScriptedServices.h"

#include "output/ParallelSweep.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick::testing {
namespace {

struct ParallelCase {
    std::string name;
    FieldTexts fields;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParallelCase; without it a failure would print the raw bytes of the case.
void PrintTo(const ParallelCase &c, std::ostream *os) {
    *os << c.name;
}

// The number is a position in the list of pointers below: 0 is corralradius, 7 savetheta, 8
// savetime. It is not checked, so it must stay within 0 to 8.
FieldTexts with(std::size_t field, std::string text) {
    FieldTexts f = defaultFields();
    // The pointers lead into the local copy, so the assignment changes the very object that is
    // returned.
    std::string *texts[] = {&f.corralradius, &f.diffcoef,    &f.conc,      &f.refillflux, &f.tinc,
                            &f.tmax,         &f.xtaldensity, &f.savetheta, &f.savetime};
    *texts[field] = std::move(text);
    return f;
}

struct Files {
    SweepOutcome outcome;
    std::string profile;
    std::string area;
    std::vector<double> finalArea;
};

Files parallelRun(const RunParameters &p, int threads) {
    ScratchFolder folder;
    ScriptedServices services;
    // The order matters: the first name goes to the profile and the second to the area file.
    services.names = {folder / "profile.dat", folder / "area.dat"};
    RunDataFiles files(services);
    GrowthTables tables(p);
    SweepProgress progress;
    files.openProfileFile(p);
    const SweepOutcome outcome = runParallelSweep(p, tables, files, threads, progress);
    files.closeProfileFile();
    // A sweep that did not complete leaves no area file, and the second name is then not used.
    if (outcome == SweepOutcome::completed)
        files.writeAreaFile(p);
    // After a completed sweep the count must have reached the last offset; with ten offsets it
    // reads 10.
    EXPECT_EQ(progress.offsetsWritten(), outcome == SweepOutcome::completed ? p.offsetCount : 0);
    Files result{
        outcome, fileContents(folder / "profile.dat"), fileContents(folder / "area.dat"), {}};
    // The areas are copied out because the tables end with this function.
    for (int x = 0; x < p.offsetCount; ++x)
        result.finalArea.push_back(tables.finalArea[x]);
    return result;
}

Files serialRun(const RunParameters &p) {
    ScratchFolder folder;
    ScriptedServices services;
    services.names = {folder / "profile.dat", folder / "area.dat"};
    RunDataFiles files(services);
    GrowthTables tables(p);
    // Stays 0 and the callback does nothing, so nothing here asks the sweep to stop.
    std::int16_t abortRequested = 0;
    files.openProfileFile(p);
    const SweepOutcome outcome = runOffsetSweep(p, tables, files, abortRequested, [] {});
    files.closeProfileFile();
    // Written whatever the outcome; the comparing test asserts first that this run completed.
    files.writeAreaFile(p);
    Files result{
        outcome, fileContents(folder / "profile.dat"), fileContents(folder / "area.dat"), {}};
    for (int x = 0; x < p.offsetCount; ++x)
        result.finalArea.push_back(tables.finalArea[x]);
    return result;
}

class ParallelSweep : public ::testing::TestWithParam<ParallelCase> {};

// Whatever the number of threads, both files and every final area are the
// one-thread sweep's, byte for byte.
TEST_P(ParallelSweep, GivesTheOneThreadFilesForAnyThreadCount) {
    const RunParameters p = parametersOf(GetParam().fields);
    const Files serial = serialRun(p);
    ASSERT_EQ(serial.outcome, SweepOutcome::completed);
    // 1 checks the parallel path without any sharing of work, and 16 gives the default run more
    // threads than its ten offsets.
    for (const int threads : {1, 2, 5, 16}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const Files parallel = parallelRun(p, threads);
        EXPECT_EQ(parallel.outcome, SweepOutcome::completed);
        // Compared inside EXPECT_TRUE so that a difference prints one short message and not two
        // whole files.
        EXPECT_TRUE(parallel.profile == serial.profile) << "ProfileFile differs";
        EXPECT_TRUE(parallel.area == serial.area) << "AreaFile differs";
        // Vectors of doubles compare with ==, so no rounding difference is let through, such as
        // one from summing in another order.
        EXPECT_EQ(parallel.finalArea, serial.finalArea);
    }
}

// Each name becomes part of a test name, where GoogleTest takes only letters, digits and
// underscores: 2.5 is therefore spelt 2_5.
INSTANTIATE_TEST_SUITE_P(
    Runs, ParallelSweep,
    ::testing::Values(
        ParallelCase{"defaults", defaultFields()}, ParallelCase{"savetheta5", with(7, "5")},
        ParallelCase{"savetheta2_5", with(7, "2.5")}, ParallelCase{"savetheta200", with(7, "200")},
        ParallelCase{"savetime3", with(8, "3")}, ParallelCase{"savetime20", with(8, "20")},
        ParallelCase{"radius1", with(0, "1")}, ParallelCase{"radius2_5", with(0, "2.5")},
        ParallelCase{"negativeSavetime", with(8, "-2")},
        ParallelCase{"negativeSavetheta", with(7, "-3")}, ParallelCase{"radius40", with(0, "40")}),
    [](const ::testing::TestParamInfo<ParallelCase> &info) { return info.param.name; });

TEST(ParallelSweepGolden, DefaultsGiveTheGoldenFiles) {
    // Compared with the stored files and not with serialRun, so a change that altered both sweeps
    // alike would still show.
    const Files parallel = parallelRun(parametersOf(defaultFields()), 4);
    expectGolden(parallel.profile, "profile-defaults.dat");
    expectGolden(parallel.area, "area-defaults.dat");
}

// A run of 30 offsets and 200 steps, and its one-thread ProfileFile.
class ParallelSweepStop : public ::testing::Test {
  protected:
    const RunParameters p =
        parametersOf({"30", "10000000", "0.01", "0.00125", "1", "200", "3", "1", "1"});
    // Must stay declared after p, since members are initialised in that order and this one runs
    // the sweep with p.
    const std::string whole = serialRun(p).profile;
};

// Stopped from another thread at any moment, the file holds the header,
// whole sections in order and the "xoffset" lines of the first offset not
// written, as the one-thread sweep leaves it; no AreaFile follows.
TEST_F(ParallelSweepStop, LeavesCompleteSectionsInOrderThenTheNextOffsetsLines) {
    // All four values lie below the 30 offsets of the run, so the stopping thread's wait can end
    // before the sweep does.
    for (const int afterSections : {0, 1, 7, 20}) {
        SCOPED_TRACE("stopped after " + std::to_string(afterSections) + " sections");
        ScratchFolder folder;
        ScriptedServices services;
        std::filesystem::path profile;
        // On a busy machine the stop may come only once the last offset is
        // written: that try shows nothing of a stop, and is made again.
        std::optional<GrowthTables> tables;
        SweepOutcome outcome = SweepOutcome::completed;
        int written = 0;
        // Makes a first try, then another only while the last one wrote all 30 offsets, up to 20
        // tries. If every try finishes first, the assertion on the outcome fails.
        for (int attempt = 0; attempt < 20 && (attempt == 0 || written == p.offsetCount);
             ++attempt) {
            // A new name for each try, so no text of an earlier one is read; after the loop the
            // path is that of the last try.
            profile = folder / ("profile" + std::to_string(attempt) + ".dat");
            services.names = {profile};
            RunDataFiles files(services);
            // Built afresh so that areas of an earlier try cannot pass for this one's. The
            // optional lives outside the loop because the areas are checked after it.
            tables.emplace(p);
            // New for each try: a stop request or a count left from the last one would end this
            // sweep or the wait too soon.
            SweepProgress progress;
            files.openProfileFile(p);
            std::thread stopper([&] {
                while (progress.offsetsWritten() < afterSections)
                    std::this_thread::yield();
                progress.requestStop();
            });
            outcome = runParallelSweep(p, *tables, files, 4, progress);
            // The thread uses progress by reference, so it must end before progress does;
            // destroying a thread not yet joined would also terminate the program.
            stopper.join();
            files.closeProfileFile();
            written = progress.offsetsWritten();
        }
        ASSERT_EQ(outcome, SweepOutcome::aborted);
        // The count may pass afterSections, since workers go on between the thread's last look and
        // its request.
        EXPECT_GE(written, afterSections);
        EXPECT_LT(written, p.offsetCount);

        // The whole run's file up to the first unwritten offset's two lines.
        const std::string marker = "xoffset = " + std::to_string(written) + "\r\n \r\n";
        // The line end in the marker keeps offset 1 from matching "xoffset = 10".
        const std::size_t at = whole.find(marker);
        ASSERT_NE(at, std::string::npos);
        EXPECT_TRUE(fileContents(profile) == whole.substr(0, at + marker.size()));
        // Only the offsets below the count are checked; the areas of later ones are not promised
        // after a stop.
        for (int x = 0; x < written; ++x)
            EXPECT_GT(tables->finalArea[x], 0.0);
    }
}

// A disk that fills up stops the workers; the file keeps whole lines, in
// offset order, and the run ends as failed.
TEST_F(ParallelSweepStop, AFullDiskEndsTheRunWithWholeLinesInOrder) {
    ScratchFolder folder;
    ScriptedServices services;
    services.names = {folder / "profile.dat"};
    RunDataFiles files(services);
    GrowthTables tables(p);
    SweepProgress progress;
    SweepOutcome outcome;
    {
        // The limit spans opening, sweeping and closing, so text that reaches the disk only on
        // closing meets it too. It is lifted before the file is read back.
        FileSizeLimit limit(whole.size() / 3);
        files.openProfileFile(p);
        outcome = runParallelSweep(p, tables, files, 4, progress);
        files.closeProfileFile();
    }
    // A failed write gives the same outcome as a requested stop; files.failed() is what tells them
    // apart.
    EXPECT_EQ(outcome, SweepOutcome::aborted);
    ASSERT_TRUE(files.failed());
    EXPECT_NE(files.failureMessage().find(std::strerror(EFBIG)), std::string::npos);
    const std::string left = fileContents(folder / "profile.dat");
    // A line cut in two by the limit must not remain at the end.
    EXPECT_TRUE(left.ends_with("\r\n"));
    EXPECT_LE(left.size(), whole.size() / 3);
    // At most 100,000 bytes may be lost below the limit. The subtraction cannot wrap: 30 sections
    // of 180 rows with 200 radii are over a million numbers, far more than 300,000 bytes of text.
    EXPECT_GT(left.size(), whole.size() / 3 - 100'000);
    EXPECT_TRUE(whole.starts_with(left));
}

TEST(SectionsInFlight, FewerWhenSectionsAreLarge) {
    const RunParameters small = parametersOf(defaultFields());
    EXPECT_EQ(sectionsInFlight(small), 4);
    // 32767 steps: a section of about 100 MB, more than the budget alone.
    const RunParameters large =
        parametersOf({"10", "10000000", "0.01", "0.00125", "1", "32767", "3", "1", "1"});
    // 180 directions by 32767 steps are 5,898,060 radii in one section. Even so the answer is 1
    // and not 0, which would leave no section to work on.
    EXPECT_EQ(sectionsInFlight(large), 1);
}

} // namespace
} // namespace tarnwick::testing
