#include "model/SectorGrowth.h"

#include "model/SectorLanes.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tarnwick {

SectorGeometry sectorGeometry(const RunParameters &p, std::int16_t xoffset,
                              std::int16_t thetaIndex) {
    // The angle is rounded to single precision before the cosine is taken, so the wall distance
    // carries that rounding too.
    const float theta = static_cast<float>((modelPi / 180) * thetaIndex);
    const double cosTheta = std::cos(static_cast<double>(theta));

    // The wall is where the ray from the nucleation point meets the circle of
    // radius R: the positive root of h^2 + m cos(theta) h + (x^2 - R^2) = 0.
    // m and n are 16-bit products, as they always were.
    const double m = static_cast<std::int16_t>(-2 * xoffset);
    const double n = static_cast<std::int16_t>(2 * xoffset);
    const double x = xoffset;
    const double R = p.corralradius;
    const double mc = m * cosTheta;
    // With x below R the constant term is negative, so d is positive and exactly one root is
    // positive. For R = 10 and x = 3 the distance is about 13 near 0 degrees and 7 at 180.
    const double d = mc * mc - 4 * (x * x - R * R);
    const float h = static_cast<float>((n * cosTheta + std::sqrt(d)) / 2);
    return {theta, h};
}

// One time step of directions i .. i + Lanes::width - 1, their wall
// distances in wallFloat. Written once for every lane type; each lane does
// the operations of the step in this order.
template <class Lanes, class Tables>
[[gnu::always_inline]] inline void growLanes(const RunParameters &p, Tables &t,
                                             const typename Lanes::Floats &wallFloat, int step,
                                             int i) {
    using Doubles = typename Lanes::Doubles;
    const int s = step;
    const double alpha = p.sectorAngle;
    Doubles h;
    Lanes::widen(h, wallFloat);
    Doubles r;
    Doubles A;
    loadLanes(r, t.aggregateRadius[i]);
    loadLanes(A, t.aggregateSectorArea[i]);

    Doubles wallGap;
    Doubles freeArea;
    Doubles concentration;
    Doubles Aprev;
    if (s > 1) {
        wallGap = h - r;
        freeArea = h * h * alpha / 2 - A;
        Doubles availableBefore;
        Doubles capturedBefore;
        Doubles concentrationBefore;
        loadLanes(availableBefore, t.availableMolecules(i, s - 1));
        loadLanes(capturedBefore, t.capturedMolecules(i, s - 1));
        loadLanes(concentrationBefore, t.concentration(i, s - 1));
        const Doubles leftOver = availableBefore - capturedBefore;
        concentration = freeArea > 0
                            ? (concentrationBefore - leftOver / freeArea) + p.refillflux * p.tinc
                            : Doubles{};
        Aprev = A;
    } else {
        // Every offset starts from a 1 nm nucleus in every direction.
        wallGap = h - 1;
        fillLanes(concentration, p.conc);
        fillLanes(Aprev, 1.0 * 1.0 * alpha / 2);
        freeArea = h * h * alpha / 2 - Aprev;
    }
    storeLanes(t.wallGap(i, s), wallGap);
    storeLanes(t.freeArea(i, s), freeArea);
    storeLanes(t.concentration(i, s), concentration);

    const Doubles available = concentration * freeArea;
    storeLanes(t.availableMolecules(i, s), available);

    // A direction stops capturing once its radius reaches half the wall distance.
    Doubles k;
    Doubles f;
    if (s > 1) {
        k = wallGap - r <= 0 ? Doubles{} : p.diffcoef * concentration * h / (r * (h - r));
        f = 2 * Aprev / (r * r);
    } else {
        k = wallGap - 1 <= 0 ? Doubles{} : p.diffcoef * concentration * h / (h - 1);
        f = 2 * Aprev;
    }

    Doubles captured = k * p.tinc * f;
    captured = captured > available ? available : captured;
    captured = captured < 0 ? Doubles{} : captured;
    storeLanes(t.capturedMolecules(i, s), captured);

    Doubles previousArea = A;
    if (s == 1)
        fillLanes(previousArea, alpha / 2);
    Doubles newRadius = 2 * (previousArea + captured / p.xtaldensity) / alpha;
    Lanes::root(newRadius);

    // The clamp compares in single precision, so a radius just above the wall
    // by less than a float's rounding stays as it is.
    Lanes::clampToWall(newRadius, wallFloat, h);
    storeLanes(t.aggregateRadius[i], newRadius);
    storeLanes(t.aggregateSectorArea[i], newRadius * newRadius * alpha / 2);
}

void growSectorAt(const RunParameters &p, GrowthTables &t, const SectorGeometry &g, int step,
                  std::int16_t thetaIndex) {
    growLanes<ScalarLanes>(p, t, g.wallDistance, step, thetaIndex);
}

namespace {

double growSectorsOneByOne(const RunParameters &p, OffsetGrowthTables &t, const float *wallDistance,
                           int step, int first, int last) {
    double sum = 0;
    for (int i = first; i <= last; ++i) {
        growLanes<ScalarLanes>(p, t, wallDistance[i], step, i);
        sum = sum + t.aggregateSectorArea[i];
    }
    return sum;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same step over vector lanes, built for AVX2 and taken only on a
// processor that has it: four directions at a time, then one by one. (Eight
// at a time, as two registers each, was a quarter as fast here: the
// compiler splits such vectors lane by lane.)
// The areas join the sum as each group grows: its chain of additions
// then waits beside the next group's divisions, not after them all.
__attribute__((target("avx2"))) double growSectorsWide(const RunParameters &p,
                                                       OffsetGrowthTables &t,
                                                       const float *wallDistance, int step,
                                                       int first, int last) {
    double sum = 0;
    int i = first;
    for (; i + FourLanes::width - 1 <= last; i += FourLanes::width) {
        FourLanes::Floats wallFloat;
        __builtin_memcpy(&wallFloat, wallDistance + i, sizeof wallFloat);
        growLanes<FourLanes>(p, t, wallFloat, step, i);
        for (int k = i; k < i + FourLanes::width; ++k)
            sum = sum + t.aggregateSectorArea[k];
    }
    for (; i <= last; ++i) {
        growLanes<ScalarLanes>(p, t, wallDistance[i], step, i);
        sum = sum + t.aggregateSectorArea[i];
    }
    return sum;
}
#endif

// TARNWICK_LANES=scalar asks for the plain lanes whatever the processor.
bool scalarLanesAskedFor() {
    const char *asked = std::getenv("TARNWICK_LANES");
    return asked != nullptr && std::string_view(asked) == "scalar";
}

} // namespace

bool wideLanesAvailable() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
#else
    return false;
#endif
}

SectorLanes sectorLanes() {
    static const SectorLanes lanes =
        wideLanesAvailable() && !scalarLanesAskedFor() ? SectorLanes::wide : SectorLanes::scalar;
    return lanes;
}

double growSectorsAt(const RunParameters &p, OffsetGrowthTables &t, const float *wallDistance,
                     int step, std::int16_t first, std::int16_t last, SectorLanes lanes) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (lanes == SectorLanes::wide && wideLanesAvailable())
        return growSectorsWide(p, t, wallDistance, step, first, last);
#endif
    (void)lanes;
    return growSectorsOneByOne(p, t, wallDistance, step, first, last);
}

float growSector(const RunParameters &p, GrowthTables &t, std::int16_t xoffset, int step,
                 std::int16_t thetaIndex) {
    // The geometry is worked out anew on each call, whereas growSectorAt lets a caller reuse it
    // across steps.
    const SectorGeometry g = sectorGeometry(p, xoffset, thetaIndex);
    growSectorAt(p, t, g, step, thetaIndex);
    return g.theta;
}

} // namespace tarnwick
