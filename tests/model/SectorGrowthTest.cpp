/*
 * Grows sectors step by step and compares the tables with values worked out by hand. GrowthTables
 * carries the state: growSector leaves a direction's radius there for its next step, so the steps
 * of a direction must run in rising order on one set of tables. The wall distance tests need no
 * tables and look at sectorGeometry alone, for a nucleus away from the centre.
 */
#include "model/SectorGrowth.h"
#include "ModelFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarnwick {
namespace {

using testing::defaultFields;
using testing::parametersFrom;

// Grows every direction of one offset through the given number of steps.
void growOffset(const RunParameters &p, GrowthTables &t, std::int16_t xoffset, int steps) {
    for (int s = 1; s <= steps; ++s)
        for (std::int16_t i = 1; i <= directionCount; ++i)
            growSector(p, t, xoffset, s, i);
}

TEST(SectorGrowth, FirstStepAtCentreTakesEveryAvailableMolecule) {
    const RunParameters p = parametersFrom(defaultFields());
    GrowthTables t(p);
    const float theta = growSector(p, t, 0, 1, 1);

    EXPECT_EQ(theta, static_cast<float>(3.14159265359 / 180));
    EXPECT_EQ(sectorGeometry(p, 0, 1).wallDistance, 10.0f);
    // The free part of a sector is (R^2 - r^2) * alpha / 2, here (100 - 1) * alpha / 2, which is
    // where the 99 comes from.
    const double alpha = p.sectorAngle;
    // k = 1e7 * 0.01 * 10 / 9 is far more than the 0.01 * 99 * alpha / 2 molecules there are.
    EXPECT_NEAR(t.availableMolecules(1, 1), 0.01 * 99 * alpha / 2, 1e-15);
    EXPECT_EQ(t.capturedMolecules(1, 1), t.availableMolecules(1, 1));
    // r^2 = 1 + 0.01 * 99 / 3
    EXPECT_NEAR(t.aggregateRadius[1], std::sqrt(1.33), 1e-12);
    EXPECT_NEAR(t.aggregateSectorArea[1], 1.33 * alpha / 2, 1e-14);
}

TEST(SectorGrowth, ConcentrationRefillsAfterAStepTookEverything) {
    const RunParameters p = parametersFrom(defaultFields());
    GrowthTables t(p);
    growOffset(p, t, 0, 2);
    // The starting 0.01 is expected on top of one step's refill: 0.01 + 0.0375 = 0.0475
    // molecules/nm^2.
    EXPECT_NEAR(t.concentration(1, 2), 0.01 + 0.00125 * 30, 1e-15);
}

TEST(SectorGrowth, RadiusStopsOncePastHalfTheWallDistance) {
    const RunParameters p = parametersFrom(defaultFields());
    GrowthTables t(p);
    growOffset(p, t, 0, 6);
    EXPECT_LT(t.aggregateRadius[1], 5.0);
    for (std::int16_t i = 1; i <= directionCount; ++i)
        growSector(p, t, 0, 7, i);
    // Half the wall distance is 5 nm. Step 7 starts below it and so still grows, past it to about
    // 5.12; from step 8 on the radius must stay at exactly this value.
    const double atStep7 = t.aggregateRadius[1];
    EXPECT_NEAR(atStep7, 5.12, 0.005);
    for (int s = 8; s <= 10; ++s) {
        for (std::int16_t i = 1; i <= directionCount; ++i)
            growSector(p, t, 0, s, i);
        EXPECT_EQ(t.capturedMolecules(1, s), 0.0) << "step " << s;
        EXPECT_EQ(t.aggregateRadius[1], atStep7);
        // Nothing captured and an unchanged free area: only the refill remains.
        if (s >= 9) {
            // Step 8 is left out, as step 7 before it still captured molecules.
            EXPECT_NEAR(t.concentration(1, s), 0.00125 * 30, 1e-15);
        }
    }
    // At the centre every direction grows alike.
    for (std::int16_t i = 2; i <= directionCount; ++i)
        EXPECT_EQ(t.aggregateRadius[i], atStep7) << "direction " << i;
}

TEST(SectorGrowth, UnitCorralNeverGrows) {
    FieldTexts f = defaultFields();
    f.corralradius = "1";
    const RunParameters p = parametersFrom(f);
    GrowthTables t(p);
    for (int s = 1; s <= p.stepCount; ++s) {
        for (std::int16_t i = 1; i <= directionCount; ++i)
            growSector(p, t, 0, s, i);
        // The nucleus has a radius of 1 nm, the whole corral, so nothing is free; direction 90
        // stands for the others.
        EXPECT_EQ(t.freeArea(90, s), 0.0);
        EXPECT_EQ(t.capturedMolecules(90, s), 0.0);
        EXPECT_EQ(t.aggregateRadius[90], 1.0);
        EXPECT_EQ(t.aggregateSectorArea[90], p.sectorAngle / 2);
    }
}

TEST(SectorGrowth, RadiusBeyondTheWallIsClampedAndLeavesNoFreeArea) {
    // Two molecules/nm^2 more than the crystal holds: step 1 would reach
    // sqrt(1 + 2 * 99) nm, beyond the 10 nm wall.
    FieldTexts f = defaultFields();
    f.conc = "2";
    f.xtaldensity = "1";
    const RunParameters p = parametersFrom(f);
    GrowthTables t(p);
    growOffset(p, t, 0, 1);
    // Exact, since the clamp puts the radius on the wall; the sector area then follows from 10^2,
    // not from the unclamped 1 + 2 * 99 = 199.
    EXPECT_EQ(t.aggregateRadius[1], 10.0);
    EXPECT_EQ(t.aggregateSectorArea[1], 100 * p.sectorAngle / 2);

    growOffset(p, t, 0, 2);
    EXPECT_EQ(t.freeArea(1, 2), 0.0);
    EXPECT_EQ(t.concentration(1, 2), 0.0);
    EXPECT_EQ(t.availableMolecules(1, 2), 0.0);
    EXPECT_EQ(t.capturedMolecules(1, 2), 0.0);
    EXPECT_EQ(t.aggregateRadius[1], 10.0);
}

struct WallCase {
    std::int16_t thetaIndex;
    double expected; // for R 10, x 3
};

void PrintTo(const WallCase &c, std::ostream *os) {
    *os << "direction " << c.thetaIndex;
}

class WallDistance : public ::testing::TestWithParam<WallCase> {};

TEST_P(WallDistance, ReachesTheCorralAlongTheDirection) {
    const RunParameters p = parametersFrom(defaultFields());
    const SectorGeometry g = sectorGeometry(p, 3, GetParam().thetaIndex);
    EXPECT_NEAR(g.wallDistance, GetParam().expected, 0.002);
    // The wall point lies on the corral circle (centre 3 nm behind the nucleus).
    const double th = g.theta;
    // The nucleus is at (-3, 0) from the centre: direction 180 meets the wall after 10 - 3 = 7 nm,
    // direction 90 after sqrt(100 - 9) = sqrt(91), and direction 1 passes close to the centre for
    // nearly 13.
    const double wx = -3 + g.wallDistance * std::cos(th);
    const double wy = g.wallDistance * std::sin(th);
    EXPECT_NEAR(std::hypot(wx, wy), 10.0, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Directions, WallDistance,
                         ::testing::Values(WallCase{1, 12.998}, WallCase{90, std::sqrt(91.0)},
                                           WallCase{180, 7.0}),
                         [](const auto &info) {
                             // PrintTo's text has a space, which a GoogleTest name cannot hold, so
                             // the name is built here.
                             return "direction" + std::to_string(info.param.thetaIndex);
                         });

} // namespace
} // namespace tarnwick
