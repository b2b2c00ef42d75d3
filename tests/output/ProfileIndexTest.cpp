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

std::string golden() {
    return fileContents(std::string(TARNWICK_GOLDEN_DIR) + "/profile-defaults.dat");
}

// Where the line "xoffset = x" begins.
std::size_t sectionAt(const std::string &text, int x) {
    const std::size_t at = text.find("\nxoffset = " + std::to_string(x) + "\r\n");
    EXPECT_NE(at, std::string::npos) << x;
    return at + 1;
}

// The start of the n-th row (from 0) of section x.
std::size_t rowAt(const std::string &text, int x, int n) {
    std::size_t at = sectionAt(text, x);
    for (int i = 0; i < 3 + n; ++i)
        at = text.find('\n', at) + 1;
    return at;
}

std::string replaced(std::string text, std::size_t at, std::size_t length,
                     const std::string &with) {
    return text.replace(at, length, with);
}

struct Case {
    const char *name;
    std::function<std::string(const std::string &)> edit;
    // The section whose fault is found only when it is read; none when the
    // file reads whole or its fault is found on opening.
    std::optional<std::size_t> lazyFault;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

class ProfileIndexTest : public ::testing::TestWithParam<Case> {};

void expectSameSection(const OffsetProfile &a, const OffsetProfile &b) {
    EXPECT_EQ(a.xoffset, b.xoffset);
    EXPECT_EQ(a.times, b.times);
    EXPECT_EQ(a.theta, b.theta);
    EXPECT_EQ(a.radius, b.radius);
    EXPECT_EQ(a.rowStart, b.rowStart);
}

void expectSameError(const DataFileError &a, const DataFileError &b) {
    EXPECT_EQ(a.message(), b.message());
    EXPECT_EQ(a.line, b.line);
}

TEST_P(ProfileIndexTest, AgreesWithTheWholeFileReader) {
    ScratchFolder folder;
    const std::string path = folder / "profile.dat";
    {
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
        ASSERT_EQ(index.sectionCount(), whole.data->sections.size());
        for (std::size_t x = 0; x < index.sectionCount(); ++x) {
            const DataFileRead<OffsetProfile> read = index.readSection(x);
            ASSERT_TRUE(read.data) << read.error.message();
            expectSameSection(*read.data, whole.data->sections[x]);
        }
        EXPECT_FALSE(index.readSection(index.sectionCount()).data);
        return;
    }
    if (!GetParam().lazyFault) {
        ASSERT_FALSE(opened.index);
        expectSameError(opened.error, whole.error);
        return;
    }
    ASSERT_TRUE(opened.index) << opened.error.message();
    const std::size_t bad = *GetParam().lazyFault;
    for (std::size_t x = 0; x < opened.index->sectionCount(); ++x) {
        const DataFileRead<OffsetProfile> read = opened.index->readSection(x);
        EXPECT_EQ(read.data.has_value(), x != bad) << x;
        if (x == bad)
            expectSameError(read.error, whole.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProfileIndexTest,
    ::testing::Values(
        Case{"Whole", [](const std::string &t) { return t; }, {}},
        Case{"LineFeedsOnly",
             [](std::string t) {
                 for (std::size_t at; (at = t.find("\r\n")) != std::string::npos;)
                     t.erase(at, 1);
                 return t;
             },
             {}},
        Case{"AbortedAfterSix",
             [](const std::string &t) {
                 return t.substr(0, sectionAt(t, 6)) + "xoffset = 6\r\n \r\n";
             },
             {}},
        Case{"AbortedInTheFirst",
             [](const std::string &t) {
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
                 const std::size_t at = rowAt(t, 3, 20);
                 return replaced(t, at, rowAt(t, 3, 21) - at, "");
             },
             3},
        Case{"OtherTimesInSectionTwo",
             [](const std::string &t) {
                 const std::size_t at = t.find("t = 30\t", sectionAt(t, 2));
                 return replaced(t, at, 6, "t = 31");
             },
             2},
        Case{"BinaryByteInTheFirstSection",
             [](const std::string &t) { return replaced(t, rowAt(t, 0, 3) + 2, 1, "\x01"); },
             {}},
        Case{"BinaryByteInSectionEight",
             [](const std::string &t) { return replaced(t, rowAt(t, 8, 3) + 2, 1, "\x01"); }, 8}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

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
    EXPECT_EQ(seen, size);
    EXPECT_EQ(size, golden().size());
    const ProfileIndex::Opened stopped =
        ProfileIndex::open(path, [](std::uint64_t, std::uint64_t) { return false; });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_FALSE(stopped.index);
}

// A named pipe with no writer would hold the index forever, and the window
// with it: refused at once, as the whole-file reader refuses it.
TEST(ProfileIndex, RefusesWhatIsNoPlainFileWithoutWaiting) {
    ScratchFolder folder;
    const std::string fifo = folder / "fifo.dat";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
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
