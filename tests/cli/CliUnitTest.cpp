#include "cli/StudyGrid.h"
#include "output/HeaderBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace tarnwick::cli {
namespace {

constexpr const char *defaultHeader =
    "Tarnwick Version 2.0\r\nMay 1998\r\n99/8/18\r\nCorral Radius: 10 nm\r\n"
    "Diffusion Coefficient: 10000000 nm/s\r\nInitial Concentration: 0.01 molecules/nm\r\n"
    "Refill Flux: 0.00125 molecules/s\r\nTime Allowed: 300 s\r\nTime Increment: 30 s\r\n"
    "Crystal Density: 3 molecules/nm\r\n \r\nxoffset = 0\r\n";

struct HeaderCase {
    std::string name;
    std::string from; // replaced in the default header
    std::string to;
    int problemLine; // 0 when the header is taken
};

void PrintTo(const HeaderCase &c, std::ostream *os) {
    *os << c.name;
}

class HeaderBlockRead : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderBlockRead, TakesTheWritersLayoutOnly) {
    const HeaderCase &c = GetParam();
    std::string text = defaultHeader;
    if (!c.from.empty())
        text.replace(text.find(c.from), c.from.size(), c.to);
    const auto header = readHeaderBlock(text);
    if (c.problemLine == 0) {
        const auto *p = std::get_if<HeaderParameters>(&header);
        ASSERT_NE(p, nullptr) << std::get<HeaderBlockProblem>(header).reason;
        EXPECT_EQ(p->tmax, c.name == "exponentValue" ? "3E+02" : "300");
        EXPECT_EQ(p->tinc, "30");
        EXPECT_EQ(p->corralradius, "10");
        EXPECT_EQ(p->diffcoef, "10000000");
        EXPECT_EQ(p->conc, "0.01");
        EXPECT_EQ(p->refillflux, "0.00125");
        EXPECT_EQ(p->xtaldensity, "3");
    } else {
        const auto *problem = std::get_if<HeaderBlockProblem>(&header);
        ASSERT_NE(problem, nullptr);
        EXPECT_EQ(problem->line, c.problemLine) << problem->reason;
        EXPECT_FALSE(problem->reason.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderBlockRead,
    ::testing::Values(HeaderCase{"defaults", "", "", 0},
                      HeaderCase{"exponentValue", "Allowed: 300", "Allowed: 3E+02", 0},
                      HeaderCase{"twoDigitDate", "99/8/18", "26/12/20", 0},
                      HeaderCase{"otherProgram", "Tarnwick Version 2.0", "Tarnwick Version 3.0", 1},
                      HeaderCase{"lfOnly", "May 1998\r\n", "May 1998\n", 2},
                      HeaderCase{"fourDigitYear", "99/8/18", "1999/8/18", 3},
                      HeaderCase{"dateWithDots", "99/8/18", "99.8.18", 3},
                      HeaderCase{"wrongUnit", "10 nm", "10 mm", 4},
                      HeaderCase{"notANumber", "0.01 molecules", "x molecules", 6},
                      HeaderCase{"emptyValue", "0.00125", "", 7},
                      HeaderCase{"tincBeforeTmax", "Time Allowed: 300", "Time Increment: 300", 8},
                      HeaderCase{"emptySeparator", "nm\r\n \r\n", "nm\r\n\r\n", 11},
                      HeaderCase{"cutShort",
                                 "Crystal Density: 3 molecules/nm\r\n \r\nxoffset = 0\r\n",
                                 "Crystal Density: 3 molecules/nm\r\n", 11}),
    [](const ::testing::TestParamInfo<HeaderCase> &info) { return info.param.name; });

struct SweepCase {
    std::string name;
    std::string text;
    std::vector<std::string> values; // empty when refused
};

void PrintTo(const SweepCase &c, std::ostream *os) {
    *os << c.name;
}

class SweepValues : public ::testing::TestWithParam<SweepCase> {};

TEST_P(SweepValues, FromRangeOrList) {
    const SweepCase &c = GetParam();
    const auto parsed = parseSweep(c.text);
    if (c.values.empty()) {
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        EXPECT_NE(std::get<std::string>(parsed).find(c.text), std::string::npos);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<GridAxis>(parsed)) << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<GridAxis>(parsed).values, c.values);
}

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

TEST(StudyGrid, LastAxisFastestAndNamedFromTheValues) {
    const StudyGrid grid({GridAxis{findField("corralradius"), {"10", "20"}},
                          GridAxis{findField("diffcoef"), {"1e7", "2e7", "3e7"}}});
    ASSERT_EQ(grid.size(), 6u);
    EXPECT_EQ(grid.runName(0), "r10_d1e7");
    EXPECT_EQ(grid.runName(2), "r10_d3e7");
    EXPECT_EQ(grid.runName(4), "r20_d2e7");
    const FieldTexts f = grid.fields(5, FieldTexts{"1", "2", "3", "4", "5", "6", "7", "8", "9"});
    EXPECT_EQ(f.corralradius, "20");
    EXPECT_EQ(f.diffcoef, "3e7");
    EXPECT_EQ(f.conc, "3");
    EXPECT_EQ(f.savetime, "9");
}

} // namespace
} // namespace tarnwick::cli
