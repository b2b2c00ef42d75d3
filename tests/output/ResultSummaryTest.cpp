/*
 * Checks how the final areas of a run are summed up into two answers: the offset with the largest
 * area, and the offset whose area is largest once weighted by the circumference at that offset.
 * Each case fills a table, lets summariseResults write the weighted areas into a second table, and
 * compares these, the summary and the texts made from it. A last test pins the value of pi used
 * for the weights.
 */
#include "output/ResultSummary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

struct SummaryCase {
    std::string name;
    std::vector<double> finalArea; // by xoffset from 0
    // May be shorter than finalArea or empty: only the entries given here are compared.
    std::vector<double> weightedArea;
    ResultTexts texts;
};

void PrintTo(const SummaryCase &c, std::ostream *os) {
    *os << c.name;
}

// Index 0 of the vector is xoffset 0, and the table has one entry for each value.
IndexedTable offsetTable(const std::vector<double> &values) {
    IndexedTable table(0, static_cast<int>(values.size()));
    for (std::size_t x = 0; x < values.size(); ++x)
        table[static_cast<int>(x)] = values[x];
    return table;
}

// Index 1000 is the first of four digits, hence 1001 entries. The 2 at 999 gives the winner a
// rival just below it.
std::vector<double> thousandAndOneOffsets() {
    std::vector<double> areas(1001, 0.0);
    areas[999] = 2;
    areas[1000] = 3;
    return areas;
}

class Summary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(Summary, FindsTheLargestAreaAndTheMostProbableAnnulus) {
    const SummaryCase &c = GetParam();
    const IndexedTable finalArea = offsetTable(c.finalArea);
    // An output: it must have the size of finalArea before the call, which fills it.
    IndexedTable weightedArea(0, finalArea.size());
    const ResultSummary summary = summariseResults(finalArea, weightedArea);

    // Weighted by 2 x 3.14159 x offset, the circumference of the annulus.
    for (std::size_t x = 0; x < c.weightedArea.size(); ++x)
        EXPECT_NEAR(weightedArea[static_cast<int>(x)], c.weightedArea[x],
                    1e-9 * (1 + c.weightedArea[x]))
            << "xoffset " << x;

    const ResultTexts texts = resultTexts(summary);
    EXPECT_EQ(texts.txtmostprob, c.texts.txtmostprob);
    EXPECT_EQ(texts.txtmarea, c.texts.txtmarea);
    EXPECT_EQ(texts.txtm2prob, c.texts.txtm2prob);
    EXPECT_EQ(texts.txtm2area, c.texts.txtm2area);
    // Exact, because the best value must be the table's own entry at the best offset and not one
    // worked out again.
    EXPECT_EQ(summary.bestArea, finalArea[summary.bestOffset]);
    EXPECT_EQ(summary.bestWeightedArea, weightedArea[summary.bestWeightedOffset]);
}

INSTANTIATE_TEST_SUITE_P(
    FinalAreas, Summary,
    ::testing::Values(
        // The tie of offsets 1 and 2 goes to the first.
        SummaryCase{"tieGoesToTheSmallerOffset",
                    {5, 7, 7, 3},
                    {0, 43.98226, 87.96452, 56.54862},
                    {"  1", "7.00E+00", "  2", "8.80E+01"}},
        SummaryCase{"answersNameDifferentOffsets",
                    {9, 4, 1},
                    {0, 25.13272, 12.56636},
                    {"  0", "9.00E+00", "  1", "2.51E+01"}},
        SummaryCase{"allZero", {0, 0, 0}, {0, 0, 0}, {"  0", "0.00E+00", "  0", "0.00E+00"}},
        SummaryCase{"singleOffset", {12.5}, {0}, {"  0", "1.25E+01", "  0", "0.00E+00"}},
        // Only offset 0 has grown: its weight is 0, so offset 0 wins both.
        SummaryCase{
            "onlyTheCentreGrew", {4, 0, 0}, {0, 0, 0}, {"  0", "4.00E+00", "  0", "0.00E+00"}},
        SummaryCase{"offsetOfFourDigitsShownWhole",
                    thousandAndOneOffsets(),
                    {},
                    {"1000", "3.00E+00", "1000", "1.88E+04"}},
        SummaryCase{"largeAreasInExponentForm",
                    {314.159, 12345.6},
                    {0, 77569.627008},
                    {"  1", "1.23E+04", "  1", "7.76E+04"}}),
    [](const ::testing::TestParamInfo<SummaryCase> &info) { return info.param.name; });

// pi is 3.14159 in the weighting, not the model's 3.14159265359.
TEST(SummaryWeighting, UsesSixDigitPi) {
    const IndexedTable finalArea = offsetTable({5, 1, 3});
    IndexedTable weightedArea(0, 3);
    summariseResults(finalArea, weightedArea);
    // Offset 0 has no circumference, so its weight is exactly 0 whatever its area.
    EXPECT_EQ(weightedArea[0], 0.0);
    // The longer pi would give 6.28318530718 and fail here.
    EXPECT_EQ(weightedArea[1], 6.28318);
    // 2 x 6.28318 x 3, compared within a few units in the last place, since the order of the
    // products may change the last bit.
    EXPECT_DOUBLE_EQ(weightedArea[2], 37.69908);
}

} // namespace
} // namespace tarnwick
