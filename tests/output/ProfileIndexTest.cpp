// The index of a ProfileFile's sections against the reader of the whole
// file: the same sections, the same aborted end, and the same messages at
// the same lines, whether a fault is found on opening or when its section
// is read.
#include "DataFileRun.h"

#include "output/ProfileIndex.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>

namespace tarnwick::testing {
namespace {

// Reads the file afresh on each call. A missing file gives an empty text, which the EXPECT_NE in
// sectionAt then reports.
std::string golden() {
    return fileContents(std::string(TARNWICK_GOLDEN_DIR) + "/profile-defaults.dat");
}

// Where the line "xoffset = x" begins.
std::size_t sectionAt(const std::string &text, int x) {
    // The LF before and the CR LF after tie the match to a whole line, so that looking for section
    // 1 does not stop at "xoffset = 10". A section on the very first line of a text would not be
    // found.
    const std::size_t at = text.find("\nxoffset = " + std::to_string(x) + "\r\n");
    EXPECT_NE(at, std::string::npos) << x;
    // Steps over the LF that belongs to the line before. After a failed search npos + 1 wraps to
    // 0, so callers still get an offset inside the text.
    return at + 1;
}

// The start of the n-th row (from 0) of section x.
std::size_t rowAt(const std::string &text, int x, int n) {
    std::size_t at = sectionAt(text, x);
    // Each turn passes one line end. Three lines, the xoffset line among them, stand between the
    // start of a section and its row 0, so rowAt(text, x, 5) passes eight.
    for (int i = 0; i < 3 + n; ++i)
        at = text.find('\n', at) + 1;
    return at;
}

// Works on its own copy, so the golden text of the caller stays as it was. A replacement of
// another length shifts what follows it, and offsets found before then no longer fit the result.
std::string replaced(std::string text, std::size_t at, std::size_t length,
                     const std::string &with) {
    return text.replace(at, length, with);
}

// One edit of the golden text. The case does not say whether the edited file reads whole: the test
// takes that from readProfileFile and holds the index to it.
struct Case {
    const char *name;
    std::function<std::string(const std::string &)> edit;
    // The section whose fault is found only when it is read; none when the
    // file reads whole or its fault is found on opening.
    std::optional<std::size_t> lazyFault;
};

// GoogleTest finds this by the namespace of Case and prints the name for a failing case instead of
// the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

class ProfileIndexTest : public ::testing::TestWithParam<Case> {};

// Exact comparison without a tolerance: both sides come from the same text and must give the same
// numbers.
void expectSameSection(const OffsetProfile &a, const OffsetProfile &b) {
    EXPECT_EQ(a.xoffset, b.xoffset);
    EXPECT_EQ(a.times, b.times);
    EXPECT_EQ(a.theta, b.theta);
    EXPECT_EQ(a.radius, b.radius);
    EXPECT_EQ(a.rowStart, b.rowStart);
}

// The line is compared on its own as well, so an index that counts lines only from the start of a
// section would fail here.
void expectSameError(const DataFileError &a, const DataFileError &b) {
    EXPECT_EQ(a.message(), b.message());
    EXPECT_EQ(a.line, b.line);
}

// Writes the edited text, reads it with both readers and takes one of three ways: all sections
// equal, the same refusal on opening, or an index that opens and fails in one section only.
TEST_P(ProfileIndexTest, AgreesWithTheWholeFileReader) {
    ScratchFolder folder;
    const std::string path = folder / "profile.dat";
    {
        // Binary mode keeps the line ends of the edit as they are. The inner scope closes the
        // stream, so the whole text is in the file before a reader opens it.
        std::ofstream out(path, std::ios::binary);
        out << GetParam().edit(golden());
    }
    const DataFileRead<ProfileData> whole = readProfileFile(path, 4);
    const ProfileIndex::Opened opened = ProfileIndex::open(path);
    EXPECT_FALSE(opened.cancelled);
    if (whole.data) {
        ASSERT_TRUE(opened.index) << opened.error.message();
        const ProfileIndex &index = *opened.index;
        EXPECT_EQ(index.summary().header.date, whole.data->header.date);
        EXPECT_EQ(index.summary().abortedOffset, whole.data->abortedOffset);
        // Must stop the test on a difference, since the loop below uses the index's count to reach
        // into the other reader's sections.
        ASSERT_EQ(index.sectionCount(), whole.data->sections.size());
        for (std::size_t x = 0; x < index.sectionCount(); ++x) {
            const DataFileRead<OffsetProfile> read = index.readSection(x);
            ASSERT_TRUE(read.data) << read.error.message();
            expectSameSection(*read.data, whole.data->sections[x]);
        }
        // One past the last section is answered with no data.
        EXPECT_FALSE(index.readSection(index.sectionCount()).data);
        return;
    }
    // The whole-file reader refused the file and no section is named, so the index must refuse it
    // on opening with the same error.
    if (!GetParam().lazyFault) {
        ASSERT_FALSE(opened.index);
        expectSameError(opened.error, whole.error);
        return;
    }
    ASSERT_TRUE(opened.index) << opened.error.message();
    const std::size_t bad = *GetParam().lazyFault;
    // One bad section must not spoil the others: with lazyFault 7, sections 0 to 6 and those from
    // 8 on still give data, and only 7 gives the error of the whole-file reader.
    for (std::size_t x = 0; x < opened.index->sectionCount(); ++x) {
        const DataFileRead<OffsetProfile> read = opened.index->readSection(x);
        EXPECT_EQ(read.data.has_value(), x != bad) << x;
        if (x == bad)
            expectSameError(read.error, whole.error);
    }
}

// An empty last member stands for two outcomes, a file that reads whole and one refused on
// opening. The names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, ProfileIndexTest,
    ::testing::Values(
        Case{"Whole", [](const std::string &t) { return t; }, {}},
        Case{"LineFeedsOnly",
             [](std::string t) {
                 // Takes out the CR of each pair and leaves its LF, until no pair is left.
                 for (std::size_t at; (at = t.find("\r\n")) != std::string::npos;)
                     t.erase(at, 1);
                 return t;
             },
             {}},
        Case{"AbortedAfterSix",
             [](const std::string &t) {
                 // Keeps sections 0 to 5 and puts the aborted end, an xoffset line and a line with
                 // a single space, in place of section 6 and all after it.
                 return t.substr(0, sectionAt(t, 6)) + "xoffset = 6\r\n \r\n";
             },
             {}},
        Case{"AbortedInTheFirst",
             [](const std::string &t) {
                 // The same aborted end with no complete section before it.
                 return t.substr(0, sectionAt(t, 0)) + "xoffset = 0\r\n \r\n";
             },
             {}},
        Case{"LastSectionCutInARow",
             [](const std::string &t) { return t.substr(0, rowAt(t, 9, 5) + 7); },
             {}},
        Case{"LastSectionCutAfterARow",
             [](const std::string &t) { return t.substr(0, rowAt(t, 9, 5)); },
             {}},
        Case{"FileEndsAfterFourSections",
             [](const std::string &t) { return t.substr(0, sectionAt(t, 4)); },
             {}},
        Case{"FileEndsAfterTheHeader",
             [](const std::string &t) { return t.substr(0, sectionAt(t, 0)); },
             {}},
        Case{"HeaderCutShort", [](const std::string &t) { return t.substr(0, 40); }, {}},
        Case{"Empty", [](const std::string &) { return std::string(); }, {}},
        Case{"DateWrong",
             [](const std::string &t) { return replaced(t, t.find("99/8/18"), 7, "1999-08-18"); },
             {}},
        Case{"SectionAfterTheLast",
             [](const std::string &t) { return t + "xoffset = 10\r\n \r\n"; },
             {}},
        Case{"BadRadiusInSectionSeven",
             [](const std::string &t) { return replaced(t, rowAt(t, 7, 12) + 11, 1, "x"); }, 7},
        Case{"WrongOffsetLine",
             [](const std::string &t) { return replaced(t, sectionAt(t, 4), 11, "xoffset = 1"); },
             4},
        Case{"RowMissingInSectionThree",
             [](const std::string &t) {
                 // From the start of row 20 to the start of row 21 is one whole line with its line
                 // end, so the rows around the gap stay well formed.
                 const std::size_t at = rowAt(t, 3, 20);
                 return replaced(t, at, rowAt(t, 3, 21) - at, "");
             },
             3},
        Case{"OtherTimesInSectionTwo",
             [](const std::string &t) {
                 // The search begins at section 2 because the same heading may stand in the
                 // sections before it, and the first match in the file would then put the fault
                 // elsewhere.
                 const std::size_t at = t.find("t = 30\t", sectionAt(t, 2));
                 // Six characters for six: only the time changes, and no later byte moves.
                 return replaced(t, at, 6, "t = 31");
             },
             2},
        Case{"BinaryByteInTheFirstSection",
             [](const std::string &t) { return replaced(t, rowAt(t, 0, 3) + 2, 1, "\x01"); },
             {}},
        Case{"BinaryByteInSectionEight",
             [](const std::string &t) { return replaced(t, rowAt(t, 8, 3) + 2, 1, "\x01"); }, 8}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// The progress function gets the bytes done and the total. Its return value decides whether the
// opening goes on.
TEST(ProfileIndex, StopsWhenTheProgressSaysSo) {
    ScratchFolder folder;
    const std::string path = folder / "profile.dat";
    {
        std::ofstream out(path, std::ios::binary);
        out << golden();
    }
    std::uint64_t seen = 0;
    std::uint64_t size = 0;
    const ProfileIndex::Opened done =
        ProfileIndex::open(path, [&](std::uint64_t d, std::uint64_t t) {
            seen = d;
            size = t;
            return true;
        });
    ASSERT_TRUE(done.index);
    // The last report must be the full size. The check against the golden text's size below keeps
    // two untouched zeros from passing.
    EXPECT_EQ(seen, size);
    EXPECT_EQ(size, golden().size());
    const ProfileIndex::Opened stopped =
        ProfileIndex::open(path, [](std::uint64_t, std::uint64_t) { return false; });
    // A stop is told apart from a refusal by this flag, as neither gives an index.
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_FALSE(stopped.index);
}

// One place to cut the golden text, and the number of whole sections left before the cut.
struct CutCase {
    const char *name;
    std::function<std::string(const std::string &)> edit;
    int completeOffsets; // 0: refused, as without CutFiles::accept
};

void PrintTo(const CutCase &c, std::ostream *os) {
    *os << c.name;
}

class CutFileTest : public ::testing::TestWithParam<CutCase> {};

// A file a kill of the program and its writer cut short, anywhere, is read
// alike by the index and the whole-file reader: its complete offsets, what
// follows them counted and left unread. Refused without CutFiles::accept.
TEST_P(CutFileTest, OpensWithTheCompleteOffsets) {
    const CutCase &c = GetParam();
    ScratchFolder folder;
    const std::string path = folder / "cut.dat";
    // Kept after writing, because the count of ignored bytes is worked out from its length.
    const std::string text = c.edit(golden());
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    const ProfileIndex::Opened opened = ProfileIndex::open(path, {}, CutFiles::accept);
    const DataFileRead<ProfileData> whole = readProfileFile(path, 2, CutFiles::accept);
    // Without CutFiles::accept both readers refuse each of these files, even those with many
    // complete sections.
    EXPECT_FALSE(ProfileIndex::open(path).index);
    EXPECT_FALSE(readProfileFile(path, 2).data);
    // With no complete section there is nothing to show, so the file is refused even with
    // CutFiles::accept.
    if (c.completeOffsets == 0) {
        EXPECT_FALSE(opened.index);
        EXPECT_FALSE(whole.data);
        return;
    }
    ASSERT_TRUE(opened.index) << opened.error.message();
    ASSERT_TRUE(whole.data) << whole.error.message();
    ASSERT_TRUE(opened.index->summary().cut);
    ASSERT_TRUE(whole.data->cut);
    const CutShort cut = *whole.data->cut;
    EXPECT_EQ(cut.completeOffsets, c.completeOffsets);
    // The number of offsets the run was to have, not the number found in the file.
    EXPECT_EQ(cut.offsetCount, 10);
    // Ignored bytes run from the first incomplete section to the end. Its start is looked up in
    // the uncut text, as the cut one may lack that line. For "BetweenSections" the text ends just
    // where section 4 would begin, so the count is 0.
    EXPECT_EQ(cut.ignoredBytes, text.size() - sectionAt(golden(), c.completeOffsets));
    EXPECT_EQ(opened.index->summary().cut->ignoredBytes, cut.ignoredBytes);
    EXPECT_EQ(opened.index->sectionCount(), static_cast<std::size_t>(c.completeOffsets));
    ASSERT_EQ(whole.data->sections.size(), static_cast<std::size_t>(c.completeOffsets));
    // The uncut text gives the reference: the sections before a cut must be the same as in the
    // full file.
    const ProfileData full = *readProfileText(golden(), "golden").data;
    for (std::size_t x = 0; x < whole.data->sections.size(); ++x) {
        expectSameSection(whole.data->sections[x], full.sections[x]);
        expectSameSection(*opened.index->readSection(x).data, full.sections[x]);
    }
    // A cut file must not pass for a run that was aborted and closed its file properly.
    EXPECT_FALSE(whole.data->abortedOffset);
    const std::string note = cutNote(*whole.data);
    EXPECT_NE(note.find(std::to_string(cut.ignoredBytes) + " bytes"), std::string::npos) << note;
    // Offsets count from 0, so six complete ones end with "xoffset = 5".
    EXPECT_NE(note.find("xoffset = " + std::to_string(c.completeOffsets - 1)), std::string::npos)
        << note;
}

// The page case rounds up to the next multiple of 4096 after the start of section 3: a start at
// 10000 would give (2 + 1) * 4096 = 12288. Section 3 must reach past that point, or the expected
// count of 3 no longer holds.
INSTANTIATE_TEST_SUITE_P(
    Cuts, CutFileTest,
    ::testing::Values(
        CutCase{"InARowOfSectionSix",
                [](const std::string &t) { return t.substr(0, rowAt(t, 6, 20) + 9); }, 6},
        CutCase{
            "AtAPageOfSectionThree",
            [](const std::string &t) { return t.substr(0, (sectionAt(t, 3) / 4096 + 1) * 4096); },
            3},
        CutCase{"AfterARowOfTheLast",
                [](const std::string &t) { return t.substr(0, rowAt(t, 9, 5)); }, 9},
        CutCase{"InTheColumnHeaderOfSectionOne",
                [](const std::string &t) { return t.substr(0, sectionAt(t, 1) + 30); }, 1},
        CutCase{"BetweenSections",
                [](const std::string &t) { return t.substr(0, sectionAt(t, 4)); }, 4},
        CutCase{"InSectionZero",
                [](const std::string &t) { return t.substr(0, rowAt(t, 0, 7) + 3); }, 0},
        CutCase{"InTheHeader", [](const std::string &t) { return t.substr(0, 70); }, 0}),
    [](const ::testing::TestParamInfo<CutCase> &info) { return std::string(info.param.name); });

// A named pipe with no writer would hold the index forever, and the window
// with it: refused at once, as the whole-file reader refuses it.
TEST(ProfileIndex, RefusesWhatIsNoPlainFileWithoutWaiting) {
    ScratchFolder folder;
    const std::string fifo = folder / "fifo.dat";
    // Nobody opens the pipe for writing, so a plain blocking open for reading would never return
    // and the test would hang rather than fail.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A pipe, a folder and a character device: three kinds of path that exist but are no regular
    // file.
    for (const std::string &path : {fifo, folder.path().string(), std::string("/dev/null")}) {
        const ProfileIndex::Opened opened = ProfileIndex::open(path);
        ASSERT_FALSE(opened.index) << path;
        EXPECT_EQ(opened.error.line, 0u) << path;
        EXPECT_EQ(opened.error.message(), readProfileFile(path, 1).error.message());
        EXPECT_NE(opened.error.reason.find("the file cannot be read: it is a"), std::string::npos)
            << opened.error.reason;
    }
}

} // namespace
} // namespace tarnwick::testing
