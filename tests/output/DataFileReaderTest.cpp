/*
 * Checks that the data file reader turns ProfileFile and AreaFile text into tables without losing
 * a digit, and that it refuses damaged input with an exact message. The tests feed it golden
 * files, files a run has just written, and golden files with one line edited or the end cut off. A
 * read gives back either data or an error, so the tests assert the data before they dereference it
 * and otherwise compare the error's line, reason and message. Small formatters rebuild a file from
 * its tables, which makes a byte comparison possible. The text functions read from memory and the
 * file functions from a path, and several tests demand that both agree.
 */
#include "DataFileRun.h"
#include "ScriptedServices.h"

#include "common/Conversions.h"
#include "output/DataFileReader.h"
#include "output/FileFields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarnwick::testing {
namespace {

std::string golden(const std::string &name) {
    return fileContents(goldenPath(name));
}

// The files written anew from the tables read, as the writer formats them:
// times and directions in single precision, radii and areas in double.
std::string headerText(const DataFileHeader &h) {
    // The header's values are kept as the text the file had, so they go back without formatting.
    // With the line of one space at the end the header is 11 lines long, a number the edited files
    // below count on.
    std::string text = "Tarnwick Version 2.0\r\nMay 1998\r\n" + h.date + "\r\n";
    text += "Corral Radius: " + h.corralradius + " nm\r\n";
    text += "Diffusion Coefficient: " + h.diffcoef + " nm/s\r\n";
    text += "Initial Concentration: " + h.conc + " molecules/nm\r\n";
    text += "Refill Flux: " + h.refillflux + " molecules/s\r\n";
    text += "Time Allowed: " + h.tmax + " s\r\n";
    text += "Time Increment: " + h.tinc + " s\r\n";
    text += "Crystal Density: " + h.xtaldensity + " molecules/nm\r\n \r\n";
    return text;
}

// The cast selects the float form of numberText, which gives a direction such as 1.1047198. Passed
// on as a double, the same value would be written with the longer digits that radii have, such as
// 1.18302930417139.
std::string single(double value) {
    return numberText(static_cast<float>(value));
}

std::string profileText(const ProfileData &data) {
    std::string text = headerText(data.header);
    for (const OffsetProfile &s : data.sections) {
        // Three lines open a section: the offset, one space, and the column header, whose text
        // runs straight into the first time. That is why the loop below puts no tab before time 0.
        text += "xoffset = " + std::to_string(s.xoffset) + "\r\n \r\ntheta (Rad)\tradius (nm) t = ";
        for (std::size_t t = 0; t < s.times.size(); ++t)
            text += (t == 0 ? "" : "\t") + single(s.times[t]);
        text += "\r\n";
        for (std::size_t row = 0; row < s.rowCount(); ++row) {
            text += single(s.theta[row]);
            // The count is asked for row by row because a row may hold fewer radii than the
            // section has times: the reader also accepts rows of 2 fields, a direction and one
            // radius.
            for (std::size_t t = 0; t < s.radiusCount(row); ++t)
                text += "\t" + numberText(s.radiusAt(row, t));
            text += "\r\n";
        }
        // The line of one space closes the section. With 180 directions a section is 3 + 180 + 1 =
        // 184 lines long.
        text += " \r\n";
    }
    return text;
}

std::string areaText(const AreaData &data) {
    // The fixed text already names offset 0, so the loop over the offsets starts at 1. No closing
    // line follows the rows, and a table without rows ends after its column header.
    std::string text = headerText(data.header) + "time (s)\tarea (nm^2) xoffset = 0";
    for (std::size_t x = 1; x < data.xoffsets.size(); ++x)
        text += "\t" + std::to_string(data.xoffsets[x]);
    text += "\r\n";
    for (std::size_t t = 0; t < data.times.size(); ++t) {
        text += single(data.times[t]);
        for (std::size_t x = 0; x < data.xoffsets.size(); ++x)
            text += "\t" + numberText(data.areaAt(t, x));
        text += "\r\n";
    }
    return text;
}

// The golden files of the writer's own tests, read and written anew.
struct RoundTripCase {
    // Also becomes the test's name, in which GoogleTest allows only letters, digits and
    // underscores.
    std::string name; // suffix of profile-*.dat and area-*.dat
    std::size_t directionRows;
    // Times in a ProfileFile section. The first step is saved there whatever the interval, so this
    // can exceed areaRows: savetime 3 over 10 steps gives 4 times but 3 area rows, and savetime 20
    // gives 1 and 0.
    std::size_t times;
    std::size_t areaRows;
    // For example, 36 direction rows give back "5". The single row of savetheta2_5 does not settle
    // the interval, so that case expects an empty text and saveThetaKnown false.
    std::string savetheta; // as the layout implies it, empty when it cannot
    std::string savetime;
    // False for savetime 3, as the last multiple of 3 within 10 steps is 9, and false when there
    // are no area rows.
    bool lastRowFinal; // the AreaFile's last row is the last step's
};

// GoogleTest finds this through the argument's namespace and prints the case's name in a failure
// message instead of a dump of the struct.
void PrintTo(const RoundTripCase &c, std::ostream *os) {
    *os << c.name;
}

class ReaderRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ReaderRoundTrip, TablesWriteBackTheSameBytes) {
    const RoundTripCase &c = GetParam();
    const std::string profileFile = golden("profile-" + c.name + ".dat");
    const std::string areaFile = golden("area-" + c.name + ".dat");
    const DataFileRead<ProfileData> profile = readProfileText(profileFile, "profile.dat");
    const DataFileRead<AreaData> area = readAreaText(areaFile, "area.dat");
    // Stops the test here on a failed read, since the lines below dereference data. The reader's
    // own message then says what it objected to.
    ASSERT_TRUE(profile.data) << profile.error.message();
    ASSERT_TRUE(area.data) << area.error.message();

    // Comparing whole files covers the numbers, their order, the tabs and the line ends at once.
    // The checks after it pin the counts, which a reader and formatter that were wrong in the same
    // way could otherwise hide.
    EXPECT_EQ(profileText(*profile.data), profileFile);
    EXPECT_EQ(areaText(*area.data), areaFile);
    // An assertion, because sections[9] is indexed below.
    ASSERT_EQ(profile.data->sections.size(), 10u);
    EXPECT_FALSE(profile.data->abortedOffset);
    EXPECT_EQ(profile.data->sections[9].rowCount(), c.directionRows);
    EXPECT_EQ(profile.data->sections[9].times.size(), c.times);
    EXPECT_EQ(area.data->times.size(), c.areaRows);
    EXPECT_EQ(area.data->xoffsets, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(profile.data->header.date, "99/8/18");
    EXPECT_EQ(profile.data->header.tmax, "300");
    EXPECT_EQ(profile.data->header.tinc, "30");

    // Goes the other way from a run: the input fields are recovered from the two tables. The
    // header supplies the first seven, while savetheta and savetime have no header line and must
    // be inferred from the rows and times present.
    const std::optional<FileFields> fields = fileFields(&*profile.data, &*area.data);
    ASSERT_TRUE(fields);
    // The increment stands before the total time here, the reverse of their order in the file's
    // header.
    const FieldTexts expected{"10",  "10000000", "0.01",      "0.00125", "30",
                              "300", "3",        c.savetheta, c.savetime};
    EXPECT_EQ(fields->texts.corralradius, expected.corralradius);
    EXPECT_EQ(fields->texts.diffcoef, expected.diffcoef);
    EXPECT_EQ(fields->texts.conc, expected.conc);
    EXPECT_EQ(fields->texts.refillflux, expected.refillflux);
    EXPECT_EQ(fields->texts.tinc, expected.tinc);
    EXPECT_EQ(fields->texts.tmax, expected.tmax);
    EXPECT_EQ(fields->texts.xtaldensity, expected.xtaldensity);
    EXPECT_EQ(fields->texts.savetheta, expected.savetheta);
    EXPECT_EQ(fields->saveThetaKnown, !c.savetheta.empty());
    EXPECT_EQ(fields->texts.savetime, expected.savetime);
    EXPECT_EQ(fields->lastAreaRowIsFinal, c.lastRowFinal);

    // The kind is found from a file on disk, so this takes the golden path and not the text read
    // above.
    EXPECT_EQ(dataFileKind(goldenPath("profile-" + c.name + ".dat")), DataFileKind::profile);
    EXPECT_EQ(dataFileKind(goldenPath("area-" + c.name + ".dat")), DataFileKind::area);
}

// savetime 20 of 10 steps saves nothing after the first step, as any interval
// above 10 would; 181 writes no direction row, as 200 does.
INSTANTIATE_TEST_SUITE_P(
    Golden, ReaderRoundTrip,
    ::testing::Values(RoundTripCase{"defaults", 180, 10, 10, "1", "1", true},
                      RoundTripCase{"savetime3", 180, 4, 3, "1", "3", false},
                      RoundTripCase{"savetime20", 180, 1, 0, "1", "11", false},
                      RoundTripCase{"savetheta5", 36, 10, 10, "5", "1", true},
                      RoundTripCase{"savetheta200", 0, 10, 10, "181", "1", true},
                      RoundTripCase{"savetheta2_5", 1, 10, 10, "", "1", true}),
    [](const ::testing::TestParamInfo<RoundTripCase> &info) { return info.param.name; });

// What the sweep handed the writer, as the reader must give it back.
class RecordingFiles : public RunDataFiles {
  public:
    using RunDataFiles::RunDataFiles;
    std::vector<double> radii; // by offset, step, direction
    // Widened from float without loss. The comparison casts back to float so that the value is
    // formatted as the file has it.
    std::vector<double> thetas;
    std::vector<double> areas; // by offset, step
    // Passes the value on to the real writer first, so the run still produces its files while the
    // exact doubles are kept for comparison.
    void directionDone(int step, std::int16_t thetaIndex, float theta, double radius) override {
        RunDataFiles::directionDone(step, thetaIndex, theta, radius);
        radii.push_back(radius);
        thetas.push_back(theta);
    }
    void stepDone(int step, float currentTime, double totalArea) override {
        RunDataFiles::stepDone(step, currentTime, totalArea);
        areas.push_back(totalArea);
    }
};

// The value a number has after its trip through the file's text.
double asWritten(double value) {
    // The writer's text holds fewer digits than some doubles need, so a recorded value cannot be
    // compared directly with one read back. Sending it through the same formatting and parsing
    // removes just that difference.
    return *parseNumber(numberText(value));
}
// Without this overload a float argument would convert to double and be written with digits the
// file does not have.
double asWritten(float value) {
    return *parseNumber(numberText(value));
}

TEST(Reader, ValuesAreTheWritersToTheirLastWrittenDigit) {
    // Seven hundred steps make a ProfileFile larger than one read of the file.
    ScratchFolder dir;
    ScriptedServices services;
    services.names = {dir / "profile.dat", dir / "area.dat"};
    // Four offsets and 700 steps of 1 s. Both save intervals are 1, so each recorded value has its
    // place in the files and the plain counting index below stays in step.
    const RunParameters p =
        parametersOf({"4", "10000000", "0.01", "0.00125", "1", "700", "3", "1", "1"});
    RecordingFiles files(services);
    ASSERT_EQ(runWithDataFiles(p, files), SweepOutcome::completed);
    // Keeps the premise above true should the parameters change: 1 << 20 is 1,048,576 bytes, and
    // the file holds 4 * 180 * 700 = 504,000 radii.
    ASSERT_GT(std::filesystem::file_size(dir / "profile.dat"), std::uintmax_t{1} << 20);

    const DataFileRead<ProfileData> profile = readProfileFile(dir / "profile.dat", 4);
    const DataFileRead<AreaData> area = readAreaFile(dir / "area.dat");
    ASSERT_TRUE(profile.data) << profile.error.message();
    ASSERT_TRUE(area.data) << area.error.message();
    ASSERT_EQ(profile.data->sections.size(), 4u);
    // Differences are counted and checked once, so a systematic error gives one failure and not
    // one for each of half a million values.
    std::size_t mismatches = 0;
    std::size_t at = 0;
    for (const OffsetProfile &s : profile.data->sections) {
        ASSERT_EQ(s.rowCount(), 180u);
        ASSERT_EQ(s.times.size(), 700u);
        // The sweep reports direction by direction within a step, while the file has a row per
        // direction and a column per step. The step must therefore be the outer loop for at to
        // follow the recorded order.
        for (std::size_t step = 0; step < 700; ++step)
            for (std::size_t row = 0; row < 180; ++row, ++at) {
                mismatches += s.radiusAt(row, step) != asWritten(files.radii[at]);
                if (step == 0)
                    mismatches += s.theta[row] != asWritten(static_cast<float>(files.thetas[at]));
            }
    }
    EXPECT_EQ(mismatches, 0u);
    ASSERT_EQ(area.data->times.size(), 700u);
    // Areas were recorded step by step within an offset, so offset 2, step 5 is at 2 * 700 + 5 =
    // 1405. The count is not reset after the radii, and a mismatch there shows in the second check
    // too.
    for (std::size_t x = 0; x < 4; ++x)
        for (std::size_t step = 0; step < 700; ++step)
            mismatches += area.data->areaAt(step, x) != asWritten(files.areas[x * 700 + step]);
    EXPECT_EQ(mismatches, 0u);
    // Read from memory, the same tables.
    const DataFileRead<ProfileData> inMemory =
        readProfileText(fileContents(dir / "profile.dat"), "profile.dat");
    ASSERT_TRUE(inMemory.data);
    EXPECT_EQ(inMemory.data->sections.back().radius, profile.data->sections.back().radius);
}

// The first count lines with their line ends. The text must hold that many line feeds: a failed
// find gives npos, npos + 1 is 0, and the search would begin again at the top.
std::string firstLines(const std::string &contents, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < count; ++i)
        end = contents.find('\n', end) + 1;
    return contents.substr(0, end);
}

TEST(Reader, AbortedRunReadsAsItsCompletedOffsets) {
    // An abort during xoffset 3: the header, three sections, then the first
    // two lines of the fourth.
    const DataFileRead<ProfileData> aborted =
        readProfileText(firstLines(golden("profile-defaults.dat"), 11 + 3 * 184 + 2), "p.dat");
    ASSERT_TRUE(aborted.data) << aborted.error.message();
    // The unfinished fourth section is not among the tables; only abortedOffset tells of it. An
    // end after a section's first two lines is read as an abort, whereas an end among its rows is
    // an error, as the case cut_inside_section shows.
    EXPECT_EQ(aborted.data->sections.size(), 3u);
    EXPECT_EQ(aborted.data->abortedOffset, 3);
    EXPECT_EQ(
        abortNote(*aborted.data),
        "The run was aborted during xoffset = 3; the file holds the completed offsets 0 to 2.");

    ScratchFolder dir;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(dir / "aborted.dat", std::ios::binary)
        << firstLines(golden("profile-defaults.dat"), 11 + 3 * 184 + 2);
    const DataFileRead<ProfileData> fromFile = readProfileFile(dir / "aborted.dat", 4);
    ASSERT_TRUE(fromFile.data) << fromFile.error.message();
    EXPECT_EQ(fromFile.data->sections.size(), 3u);
    EXPECT_EQ(fromFile.data->abortedOffset, 3);
    EXPECT_EQ(profileText(*fromFile.data), profileText(*aborted.data));

    // Thirteen lines are the header and the first two lines of section 0. The read still succeeds,
    // with no sections, so code that uses the result must not assume there is a first one.
    const DataFileRead<ProfileData> atOnce =
        readProfileText(firstLines(golden("profile-defaults.dat"), 13), "p.dat");
    ASSERT_TRUE(atOnce.data) << atOnce.error.message();
    EXPECT_TRUE(atOnce.data->sections.empty());
    EXPECT_EQ(abortNote(*atOnce.data),
              "The run was aborted during xoffset = 0; the file holds no completed offset.");
}

std::string withoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// The formatters write carriage returns, so text read without them must come back equal to the
// untouched golden file.
TEST(Reader, LineFeedsAloneReadTheSame) {
    for (const char *name : {"defaults", "savetheta2_5"}) {
        const std::string profile = golden(std::string("profile-") + name + ".dat");
        const std::string area = golden(std::string("area-") + name + ".dat");
        const DataFileRead<ProfileData> p = readProfileText(withoutCarriageReturns(profile), "p");
        const DataFileRead<AreaData> a = readAreaText(withoutCarriageReturns(area), "a");
        ASSERT_TRUE(p.data) << p.error.message();
        ASSERT_TRUE(a.data) << a.error.message();
        EXPECT_EQ(profileText(*p.data), profile) << name;
        EXPECT_EQ(areaText(*a.data), area) << name;
    }
}

TEST(Reader, FileThatCannotBeOpenedIsNamed) {
    ScratchFolder dir;
    EXPECT_EQ(dataFileKind(dir / "none.dat"), std::nullopt);
    const DataFileRead<AreaData> missing = readAreaFile(dir / "none.dat");
    EXPECT_FALSE(missing.data);
    EXPECT_EQ(missing.error.message(),
              "\"" + dir / "none.dat" +
                  "\": the file cannot be opened: No such file or directory.");
}

struct NotAFileCase {
    std::string name;
    // An empty string reports that the object could not be made. The test asserts against it, so a
    // failed setup is not mistaken for a refusal.
    std::function<std::string(const ScratchFolder &)> make; // returns the path
    std::string reason;
};

void PrintTo(const NotAFileCase &c, std::ostream *os) {
    *os << c.name;
}

class ReaderRefuses : public ::testing::TestWithParam<NotAFileCase> {};

// Refused at once, as the writer refuses them: a named pipe with no writer
// would otherwise hold the reader forever.
TEST_P(ReaderRefuses, WhatIsNoPlainFileWithoutWaiting) {
    const NotAFileCase &c = GetParam();
    ScratchFolder dir;
    const std::string path = c.make(dir);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(dataFileKind(path), std::nullopt);
    const DataFileRead<ProfileData> profile = readProfileFile(path, 4);
    const DataFileRead<AreaData> area = readAreaFile(path);
    EXPECT_FALSE(profile.data);
    EXPECT_FALSE(area.data);
    EXPECT_EQ(profile.error.line, 0u);
    EXPECT_EQ(profile.error.message(),
              "\"" + path + "\": the file cannot be read: " + c.reason + ".");
    // Both readers must give the same words, so the profile's message, checked just above, serves
    // as the expected one.
    EXPECT_EQ(area.error.message(), profile.error.message());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderRefuses,
    ::testing::Values(
        NotAFileCase{"fifo",
                     [](const ScratchFolder &dir) {
                         const std::string path = dir / "fifo.dat";
                         return ::mkfifo(path.c_str(), 0600) == 0 ? path : std::string();
                     },
                     "it is a named pipe (FIFO), not a plain file that holds data"},
        NotAFileCase{"socket",
                     [](const ScratchFolder &dir) {
                         const std::string path = dir / "socket.dat";
                         sockaddr_un address{};
                         address.sun_family = AF_UNIX;
                         // The path must fit into sun_path together with its closing zero byte, so
                         // a length equal to the array's size is already too long. A deeply nested
                         // scratch folder would fail the test here and not overrun the array.
                         if (path.size() >= sizeof address.sun_path)
                             return std::string();
                         std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
                         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                         // Binding is what creates the socket's name in the folder. The result of
                         // socket needs no check of its own, since bind fails on a descriptor of
                         // -1 and the path then comes back empty.
                         const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address),
                                                   sizeof address) == 0;
                         ::close(fd); // the name stays behind
                         return bound ? path : std::string();
                     },
                     "it is a socket, not a plain file that holds data"},
        NotAFileCase{"device", [](const ScratchFolder &) { return std::string("/dev/null"); },
                     "it is a device, not a plain file that holds data"},
        NotAFileCase{"folder", [](const ScratchFolder &dir) { return dir.path().string(); },
                     "it is a folder, not a data file"}),
    [](const auto &info) { return info.param.name; });

// Line n (from 1) of a text replaced by edit(line).
std::string editLine(std::string text, std::size_t n,
                     const std::function<std::string(std::string)> &edit) {
    std::size_t start = 0;
    for (std::size_t i = 1; i < n; ++i)
        start = text.find('\n', start) + 1;
    // The edit sees the line without its line end, which stays in place, so the numbers of later
    // lines do not shift. The text must still have its carriage returns.
    const std::size_t end = text.find("\r\n", start);
    return text.replace(start, end - start, edit(text.substr(start, end - start)));
}

std::string replaceLine(const std::string &text, std::size_t n, const std::string &line) {
    return editLine(text, n, [&](const std::string &) { return line; });
}

enum class Kind { profile, area };

struct MalformedCase {
    std::string name;
    Kind kind;
    // A function and not a string, so that the golden files are read when the test runs and not
    // while the table below is being initialised.
    std::function<std::string()> contents;
    std::string message;
};

void PrintTo(const MalformedCase &c, std::ostream *os) {
    *os << c.name;
}

std::string profileDefaults() {
    return golden("profile-defaults.dat");
}
std::string areaDefaults() {
    return golden("area-defaults.dat");
}

const MalformedCase malformedCases[] = {
    {"empty", Kind::profile, [] { return std::string(); },
     "\"f.dat\", line 1: the file is empty; expected the header line \"Tarnwick Version 2.0\"."},
    {"binary", Kind::area, [] { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); },
     "\"f.dat\", line 1: expected text of tabs and printable characters, found the byte 0x89 "
     "(a binary file?)."},
    {"nul_in_row", Kind::profile,
     [] {
         // Uses the overload with a count and a character, because a string literal of one zero
         // byte would count as empty and merely delete the character.
         return editLine(profileDefaults(), 40,
                         [](std::string l) { return l.replace(3, 1, 1, '\0'); });
     },
     "\"f.dat\", line 40: expected text of tabs and printable characters, found the byte 0x00 "
     "(a binary file?)."},
    {"foreign_text", Kind::profile, [] { return std::string("a,b,c\n1,2,3\n"); },
     "\"f.dat\", line 1: expected \"Tarnwick Version 2.0\", found \"a,b,c\" (this is not a "
     "Tarnwick data file)."},
    {"cut_mid_line", Kind::profile,
     [] { return profileDefaults().substr(0, firstLines(profileDefaults(), 131).size() + 10); },
     "\"f.dat\", line 132: expected the line to end with a line feed: the file is cut short in "
     "the middle of this line."},
    {"cut_mid_area_row", Kind::area,
     [] { return areaDefaults().substr(0, areaDefaults().size() - 5); },
     "\"f.dat\", line 22: expected the line to end with a line feed: the file is cut short in "
     "the middle of this line."},
    {"cut_inside_section", Kind::profile, [] { return firstLines(profileDefaults(), 100); },
     "\"f.dat\", line 101: expected a direction row or the line holding one space that ends "
     "the section of xoffset = 0: the file ends here."},
    {"offsets_missing", Kind::profile, [] { return firstLines(profileDefaults(), 11 + 5 * 184); },
     "\"f.dat\", line 932: expected the section of xoffset = 5: a corral radius of 10 nm gives "
     "10 offsets, and the file ends after 5 of them."},
    {"field_missing", Kind::profile,
     [] {
         // Removes the last tab and what follows it, leaving the direction and nine radii.
         return editLine(profileDefaults(), 20,
                         [](std::string l) { return l.substr(0, l.rfind('\t')); });
     },
     "\"f.dat\", line 20: expected 11 fields as in the column header (or 2), found 10."},
    {"field_extra", Kind::area,
     [] { return editLine(areaDefaults(), 15, [](std::string l) { return l + "\t1"; }); },
     "\"f.dat\", line 15: expected 11 fields, the time and the area of every offset; found 12."},
    {"not_a_number", Kind::profile,
     [] {
         // The second radius of the row, 1.70066898601697, with a letter behind.
         return editLine(profileDefaults(), 15, [](std::string l) {
             // The 17 characters are the tab and the 16 of the number. The field still begins with
             // a valid number, so the reader must insist that the number reaches to the end of the
             // field.
             return l.replace(l.find("\t1.70066898601697"), 17, "\t1.70066898601697x");
         });
     },
     "\"f.dat\", line 15: field 3: expected a radius in nm, found \"1.70066898601697x\"."},
    {"infinite_area", Kind::area,
     [] {
         // Replaces the time, the first field. Number parsers commonly accept "inf", so the reader
         // has to rule it out itself.
         return editLine(areaDefaults(), 13, [](std::string l) { return l.replace(0, 2, "inf"); });
     },
     "\"f.dat\", line 13: field 1: expected a time in s, found \"inf\"."},
    {"blank_before_number", Kind::area,
     [] { return editLine(areaDefaults(), 13, [](std::string l) { return l.insert(3, " "); }); },
     "\"f.dat\", line 13: field 2: expected an area in nm^2, found \" 4.17831822927471\"."},
    {"late_section_cut", Kind::profile,
     [] { return firstLines(profileDefaults(), 11 + 7 * 184 + 90); },
     "\"f.dat\", line 1390: expected a direction row or the line holding one space that ends "
     "the section of xoffset = 7: the file ends here."},
    {"two_sections_at_fault", Kind::profile,
     [] {
         const std::string once = replaceLine(profileDefaults(), 11 + 8 * 184 + 1, "xoffset = 9");
         return replaceLine(once, 11 + 5 * 184 + 50, "junk");
     },
     "\"f.dat\", line 981: expected 11 fields as in the column header (or 2), found 1."},
    {"section_out_of_order", Kind::profile,
     [] { return replaceLine(profileDefaults(), 196, "xoffset = 2"); },
     "\"f.dat\", line 196: expected \"xoffset = 1\", found \"xoffset = 2\"."},
    {"directions_differ", Kind::profile,
     [] {
         return editLine(profileDefaults(), 196 + 3 + 5,
                         [](std::string l) { return l.replace(0, 1, "1"); });
     },
     "\"f.dat\", line 204: expected the directions of the section of xoffset = 0, row 6, with "
     "as many fields, found \"1.1047198<TAB>1.18302930417139<TAB>1.81414830795079<TAB>2.57...\"."},
    {"times_out_of_order", Kind::area,
     [] {
         // The row before has time 30, so 20 is a valid number in the wrong order.
         return editLine(areaDefaults(), 14, [](std::string l) { return l.replace(0, 2, "20"); });
     },
     "\"f.dat\", line 14: expected a time later than the row before, found 20."},
    {"header_radius_not_a_number", Kind::profile,
     [] { return replaceLine(profileDefaults(), 4, "Corral Radius: ten nm"); },
     "\"f.dat\", line 4: expected a number after \"Corral Radius: \", found \"ten\"."},
    {"header_line_missing", Kind::area,
     [] { return replaceLine(areaDefaults(), 8, "Time Increment: 30 s"); },
     "\"f.dat\", line 8: expected the header line \"Time Allowed: ... s\", found \"Time "
     "Increment: 30 s\"."},
    {"bad_date", Kind::area, [] { return replaceLine(areaDefaults(), 3, "1999-08-18"); },
     "\"f.dat\", line 3: expected the date of the run as year/month/day, such as 99/8/18, found "
     "\"1999-08-18\"."},
    {"area_file_as_profile", Kind::profile, areaDefaults,
     "\"f.dat\", line 12: expected \"xoffset = 0\", found \"time (s)<TAB>area (nm^2) xoffset = "
     "0<TAB>1<TAB>2<TAB>3<TAB>4<TAB>5<TAB>6<TAB>7<TAB>8...\" (this is an AreaFile)."},
    {"profile_file_as_area", Kind::area, profileDefaults,
     "\"f.dat\", line 12: expected the column header \"time (s)<TAB>area (nm^2) xoffset = 0...\", "
     "found \"xoffset = 0\" (this is a ProfileFile)."},
    {"offsets_beyond_radius", Kind::area,
     [] { return replaceLine(areaDefaults(), 4, "Corral Radius: 9 nm"); },
     "\"f.dat\", line 12: expected 10 fields: the time, then one for each offset of a corral "
     "radius of 9 nm; found 11."},
    {"lone_carriage_return", Kind::area,
     [] {
         // Puts the carriage return inside the line, in place of the third character of the time.
         // It is accepted as part of a line end but refused here.
         return editLine(areaDefaults(), 16, [](std::string l) { return l.replace(2, 1, "\r"); });
     },
     "\"f.dat\", line 16: expected text of tabs and printable characters, found the byte 0x0d "
     "(a binary file?)."},
    {"trailing_after_last_section", Kind::profile,
     [] { return profileDefaults() + "xoffset = 10\r\n"; },
     "\"f.dat\", line 1852: expected the end of the file after the section of the last offset, "
     "xoffset = 9, found \"xoffset = 10\"."},
};

class ReaderMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(ReaderMalformed, GivesNoTableAndSaysWhere) {
    const MalformedCase &c = GetParam();
    const std::string contents = c.contents();
    // From memory on one thread, and from a file, whose sections are read
    // side by side: the same first fault.
    ScratchFolder dir;
    const std::string file = dir / "f.dat";
    // Writes the string by its length, so the zero bytes of some cases reach the file as well.
    std::ofstream(file, std::ios::binary) << contents;
    // Kept outside the branches because the two kinds of read have different result types but
    // share this error type.
    DataFileError fromText;
    DataFileError fromFile;
    if (c.kind == Kind::profile) {
        const DataFileRead<ProfileData> text = readProfileText(contents, "f.dat");
        const DataFileRead<ProfileData> read = readProfileFile(file, 4);
        EXPECT_FALSE(text.data);
        EXPECT_FALSE(read.data);
        fromText = text.error;
        fromFile = read.error;
    } else {
        const DataFileRead<AreaData> text = readAreaText(contents, "f.dat");
        const DataFileRead<AreaData> read = readAreaFile(file);
        EXPECT_FALSE(text.data);
        EXPECT_FALSE(read.data);
        fromText = text.error;
        fromFile = read.error;
    }
    EXPECT_EQ(fromText.message(), c.message);
    // The whole message cannot be compared for the file, since it begins with the scratch path and
    // not with "f.dat". Line, reason and name are checked one by one instead.
    EXPECT_EQ(fromFile.line, fromText.line);
    EXPECT_EQ(fromFile.reason, fromText.reason);
    EXPECT_EQ(fromFile.fileName, file);
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderMalformed, ::testing::ValuesIn(malformedCases),
                         [](const ::testing::TestParamInfo<MalformedCase> &info) {
                             return info.param.name;
                         });

// An AreaFile cut in a row, as a kill of the program and its writer
// together during its writing leaves it: the rows before the cut, the rest
// counted; refused by the strict reader.
TEST(Reader, CutAreaFileGivesItsWholeRows) {
    ScratchFolder dir;
    const std::string text = golden("area-defaults.dat");
    // The text ends in a line feed, at size - 1. Searching back from size - 2 skips it and finds
    // the one that ends the row before, so one further is the start of the last row.
    const std::size_t lastRow = text.rfind('\n', text.size() - 2) + 1;
    const std::string path = dir / "cut-area.dat";
    {
        // The inner block closes the stream, so the bytes are in the file before the first read.
        std::ofstream out(path, std::ios::binary);
        out << text.substr(0, lastRow + 7);
    }
    EXPECT_FALSE(readAreaFile(path).data);
    const DataFileRead<AreaData> cut = readAreaFile(path, CutFiles::accept);
    ASSERT_TRUE(cut.data) << cut.error.message();
    // Moves the table out of the temporary result, so it outlives this statement.
    const AreaData whole = *readAreaText(text, "area.dat").data;
    ASSERT_EQ(cut.data->times.size() + 1, whole.times.size());
    // Areas are stored row after row with one value per offset, so dropping the last row means
    // dropping the last 10 of 100 values.
    EXPECT_EQ(cut.data->area,
              std::vector<double>(whole.area.begin(), whole.area.end() - whole.xoffsets.size()));
    ASSERT_TRUE(cut.data->cutBytes);
    EXPECT_EQ(*cut.data->cutBytes, 7u);
    EXPECT_NE(cutNote(*cut.data).find("last 7 bytes"), std::string::npos) << cutNote(*cut.data);
    // Accepting cut files must not make a complete one look cut: cutBytes stays empty for it.
    EXPECT_FALSE(readAreaFile(goldenPath("area-defaults.dat"), CutFiles::accept).data->cutBytes);
}

} // namespace
} // namespace tarnwick::testing
