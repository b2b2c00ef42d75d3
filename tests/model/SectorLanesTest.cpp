// The growth step over the scalar lanes and over the wide ones against the
// window's own sweep (growSectorAt, one direction at a time, whole tables),
// bit for bit at every step: radius, area, each table's value of the step,
// and the sum of the areas.
#include "ModelFixture.h"
#include "model/SectorGrowth.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>

namespace tarnwick {
namespace {

using testing::defaultFields;
using testing::parametersFrom;

struct LanesCase {
    std::string name;
    FieldTexts fields;
    std::int16_t xoffset;
    std::int16_t first; // the directions grown together
    std::int16_t last;
};

void PrintTo(const LanesCase &c, std::ostream *os) {
    *os << c.name;
}

FieldTexts with(std::string FieldTexts::*field, std::string text, FieldTexts f = defaultFields()) {
    f.*field = std::move(text);
    return f;
}

std::uint64_t bitsOf(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

// Grows the case's directions through every step in lanes and compares
// each value with growSectorAt's.
void expectSameBits(const LanesCase &c, SectorLanes lanes) {
    const RunParameters p = parametersFrom(c.fields);
    GrowthTables reference(p);
    OffsetGrowthTables grown(p);
    std::array<float, directionCount + 1> wallDistance{};
    for (std::int16_t i = 1; i <= directionCount; ++i)
        wallDistance[static_cast<std::size_t>(i)] = sectorGeometry(p, c.xoffset, i).wallDistance;

    for (int s = 1; s <= p.stepCount; ++s) {
        double sum = 0;
        for (std::int16_t i = c.first; i <= c.last; ++i) {
            growSectorAt(p, reference, sectorGeometry(p, c.xoffset, i), s, i);
            sum = sum + reference.aggregateSectorArea[i];
        }
        const double grownSum =
            growSectorsAt(p, grown, wallDistance.data(), s, c.first, c.last, lanes);
        ASSERT_EQ(bitsOf(grownSum), bitsOf(sum)) << "step " << s;
        for (std::int16_t i = c.first; i <= c.last; ++i) {
            SCOPED_TRACE("step " + std::to_string(s) + ", direction " + std::to_string(i));
            ASSERT_EQ(bitsOf(grown.aggregateRadius[i]), bitsOf(reference.aggregateRadius[i]));
            ASSERT_EQ(bitsOf(grown.aggregateSectorArea[i]),
                      bitsOf(reference.aggregateSectorArea[i]));
            ASSERT_EQ(bitsOf(grown.wallGap(i, s)), bitsOf(reference.wallGap(i, s)));
            ASSERT_EQ(bitsOf(grown.freeArea(i, s)), bitsOf(reference.freeArea(i, s)));
            ASSERT_EQ(bitsOf(grown.concentration(i, s)), bitsOf(reference.concentration(i, s)));
            ASSERT_EQ(bitsOf(grown.availableMolecules(i, s)),
                      bitsOf(reference.availableMolecules(i, s)));
            ASSERT_EQ(bitsOf(grown.capturedMolecules(i, s)),
                      bitsOf(reference.capturedMolecules(i, s)));
        }
    }
}

class Lanes : public ::testing::TestWithParam<LanesCase> {};

TEST_P(Lanes, ScalarLanesGiveTheSweepsBits) {
    expectSameBits(GetParam(), SectorLanes::scalar);
}

TEST_P(Lanes, WideLanesGiveTheSweepsBits) {
    if (!wideLanesAvailable())
        GTEST_SKIP() << "this processor has no wide lanes";
    expectSameBits(GetParam(), SectorLanes::wide);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lanes,
    ::testing::Values(
        LanesCase{"defaultsAtTheCentre", defaultFields(), 0, 1, 180},
        // Off centre every direction has its own wall, and the ones facing
        // the near wall reach half of it first.
        LanesCase{"defaultsNearTheWall", defaultFields(), 9, 1, 180},
        LanesCase{"longRunOffCentre",
                  with(&FieldTexts::tmax, "1000",
                       with(&FieldTexts::tinc, "1", with(&FieldTexts::corralradius, "50"))),
                  31, 1, 180},
        // Beyond the wall at step 1: clamped, then no free area at all.
        LanesCase{"clampedAtTheWall",
                  with(&FieldTexts::xtaldensity, "1", with(&FieldTexts::conc, "2")), 4, 1, 180},
        LanesCase{"unitCorral", with(&FieldTexts::corralradius, "1"), 0, 1, 180},
        // A part that is no multiple of four: the last lanes one by one.
        LanesCase{"oddPart", with(&FieldTexts::refillflux, "0.5"), 5, 3, 157},
        LanesCase{"fewerThanFour", defaultFields(), 2, 7, 9}),
    [](const auto &info) { return info.param.name; });

TEST(Lanes, TheProcessorsChoiceIsOneOfThem) {
    // TARNWICK_LANES=scalar, which the byte tests of every route run under,
    // leaves the scalar lanes; otherwise the processor's widest.
    const char *asked = std::getenv("TARNWICK_LANES");
    const bool scalarAsked = asked != nullptr && std::string(asked) == "scalar";
    EXPECT_EQ(sectorLanes(),
              wideLanesAvailable() && !scalarAsked ? SectorLanes::wide : SectorLanes::scalar);
}

} // namespace
} // namespace tarnwick
