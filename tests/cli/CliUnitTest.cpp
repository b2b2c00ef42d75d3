/*
 * Tests how a study is described and named without running any calculation: sweep texts become
 * axes, axes multiply into a grid of named runs, and control bytes in text are written out. The
 * sweep and text checks are tables, each row fed to one parameterised body and its name used as
 * the test's name. Those names must therefore be unique within their table and hold only letters,
 * digits and underscores.
 */
#include "cli/ProgressBar.h"
#include "cli/Study.h"
#include "cli/StudyFiles.h"
#include "cli/StudyGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace tarnwick::cli {
namespace {

struct SweepCase {
    std::string name;
    std::string text;
    std::vector<std::string> values; // empty when refused
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failure would print the struct's raw bytes.
void PrintTo(const SweepCase &c, std::ostream *os) {
    *os << c.name;
}

class SweepValues : public ::testing::TestWithParam<SweepCase> {};

TEST_P(SweepValues, FromRangeOrList) {
    const SweepCase &c = GetParam();
    const auto parsed = parseSweep(c.text);
    if (c.values.empty()) {
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        // A refusal must quote the whole sweep text, such as "tinc=1:5:0".
        EXPECT_NE(std::get<std::string>(parsed).find(c.text), std::string::npos);
        return;
    }
    // The streamed text is evaluated only on failure, so std::get does not throw for a parsed
    // axis.
    ASSERT_TRUE(std::holds_alternative<GridAxis>(parsed)) << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<GridAxis>(parsed).values, c.values);
}

// Values are compared as texts, so a list keeps "2E7" as typed, less the spaces around it. A range
// never passes its end: 100:250:100 stops at 200, as 300 is beyond 250.
INSTANTIATE_TEST_SUITE_P(
    Cases, SweepValues,
    ::testing::Values(
        SweepCase{"range", "corralradius=10:30:10", {"10", "20", "30"}},
        SweepCase{"rangeShortOfTo", "tmax=100:250:100", {"100", "200"}},
        // 0.1 + 2 x 0.1 is 0.30000000000000004 in binary; the text is 0.3.
        SweepCase{"tenths", "conc=0.1:0.3:0.1", {"0.1", "0.2", "0.3"}},
        SweepCase{"downwards", "tinc=30:10:-10", {"30", "20", "10"}},
        SweepCase{"single", "tinc=30:30:5", {"30"}},
        SweepCase{"listKeepsTexts", "diffcoef=1e7, 2E7 ,30000000", {"1e7", "2E7", "30000000"}},
        SweepCase{"unknownName", "radius=1,2", {}}, SweepCase{"noEquals", "corralradius", {}},
        SweepCase{"zeroStep", "tinc=1:5:0", {}}, SweepCase{"wrongDirection", "tinc=1:5:-1", {}},
        SweepCase{"twoParts", "tinc=1:5", {}}, SweepCase{"notNumbers", "tinc=a:b:c", {}},
        SweepCase{"emptyListValue", "tinc=1,,2", {}}, SweepCase{"repeatedValue", "tinc=1,2,1", {}},
        SweepCase{"tooManySteps", "tinc=0:1:1e-9", {}}),
    [](const ::testing::TestParamInfo<SweepCase> &info) { return info.param.name; });

// With three diffcoef values, run 4 is 1 x 3 + 1: second radius, second coefficient, hence
// r20_d2e7.
TEST(StudyGrid, LastAxisFastestAndNamedFromTheValues) {
    const StudyGrid grid({GridAxis{findInputField("corralradius"), {"10", "20"}},
                          GridAxis{findInputField("diffcoef"), {"1e7", "2e7", "3e7"}}});
    ASSERT_EQ(grid.size(), 6u);
    EXPECT_EQ(grid.runName(0), "r10_d1e7");
    EXPECT_EQ(grid.runName(2), "r10_d3e7");
    EXPECT_EQ(grid.runName(4), "r20_d2e7");
    // Nine different base texts show that fields outside the sweep keep their own value.
    const FieldTexts f = grid.fields(5, FieldTexts{"1", "2", "3", "4", "5", "6", "7", "8", "9"});
    EXPECT_EQ(f.corralradius, "20");
    EXPECT_EQ(f.diffcoef, "3e7");
    EXPECT_EQ(f.conc, "3");
    EXPECT_EQ(f.savetime, "9");
}

struct VisibleCase {
    std::string name;
    std::string text;
    std::string shown;
};

void PrintTo(const VisibleCase &c, std::ostream *os) {
    *os << c.name;
}

class Visible : public ::testing::TestWithParam<VisibleCase> {};

TEST_P(Visible, ControlBytesWrittenOut) {
    EXPECT_EQ(visibleText(GetParam().text), GetParam().shown);
}

// Tab and return become two-digit hex, but line feeds and bytes above 0x7f stay, which keeps UTF-8
// whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, Visible,
    ::testing::Values(VisibleCase{"plain", "tinc \"30\": fine", "tinc \"30\": fine"},
                      VisibleCase{"escape", "3\x1b[2J", "3\\x1b[2J"},
                      VisibleCase{"tabAndReturn", "a\tb\r", "a\\x09b\\x0d"},
                      VisibleCase{"delete", std::string("x\x7f"), "x\\x7f"},
                      VisibleCase{"lineEndsKept", "one\ntwo", "one\ntwo"},
                      VisibleCase{"utf8Kept", "\xc2\xb5m", "\xc2\xb5m"}),
    [](const ::testing::TestParamInfo<VisibleCase> &info) { return info.param.name; });

// An unsplit study gets the plain name; otherwise the shard index appears as passed, with nothing
// added.
TEST(StudyFiles, ManifestNamedByShard) {
    EXPECT_EQ(manifestName(0, 1), "study.json");
    EXPECT_EQ(manifestName(3, 16), "study-3-of-16.json");
}

} // namespace
} // namespace tarnwick::cli
