/*
 * Advances the crystal in one-degree sectors by one time step, from the geometry of the sector and
 * the state its previous step left in the tables. The step exists twice: growSectorIn does one
 * direction for either kind of table, and growFourSectors does four at once for steps after the
 * first. Both must keep the same operations in the same order, or results would depend on the
 * processor. growSectorsAt chooses between them at run time.
 */
#include "model/SectorGrowth.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

template <class Tables>
void growSectorIn(const RunParameters &p, Tables &t, const SectorGeometry &g, int step,
                  std::int16_t thetaIndex) {
    const int i = thetaIndex;
    const int s = step;
    const double alpha = p.sectorAngle;
    const double h = g.wallDistance;
    // At step 1 these two still hold whatever was there before, and the step 1 branches below use
    // neither. That is why the tables need no clearing between offsets.
    const double r = t.aggregateRadius[i];
    const double A = t.aggregateSectorArea[i];

    double Aprev = 0;
    double k = 0;
    double f = 0;
    double newRadius = 0;

    if (s > 1) {
        t.wallGap(i, s) = h - r;
        t.freeArea(i, s) = h * h * alpha / 2 - A;
        // The test keeps the division away from a full sector. Its concentration becomes 0, so it
        // has nothing available and captures nothing.
        if (t.freeArea(i, s) > 0) {
            const double leftOver = t.availableMolecules(i, s - 1) - t.capturedMolecules(i, s - 1);
            t.concentration(i, s) =
                (t.concentration(i, s - 1) - leftOver / t.freeArea(i, s)) + p.refillflux * p.tinc;
        } else {
            t.concentration(i, s) = 0;
        }
        Aprev = A;
    } else {
        // Every offset starts from a 1 nm nucleus in every direction.
        t.wallGap(i, 1) = h - 1;
        t.concentration(i, 1) = p.conc;
        Aprev = 1.0 * 1.0 * alpha / 2;
        t.freeArea(i, 1) = h * h * alpha / 2 - Aprev;
    }

    t.availableMolecules(i, s) = t.concentration(i, s) * t.freeArea(i, s);

    // A direction stops capturing once its radius reaches half the wall distance.
    if (s > 1) {
        // The gap is h - r, so this tests h <= 2r: with h = 10 capture ends at r = 5. It also
        // keeps h - r from being 0 in the division.
        if (t.wallGap(i, s) - r <= 0)
            k = 0;
        else
            k = p.diffcoef * t.concentration(i, s) * h / (r * (h - r));
        f = 2 * Aprev / (r * r);
    } else {
        // The same test for the nucleus radius of 1: a wall at 2 nm or nearer gives no capture,
        // and h = 1 never reaches the division.
        if (t.wallGap(i, 1) - 1 <= 0)
            k = 0;
        else
            k = p.diffcoef * t.concentration(i, 1) * h / (h - 1);
        f = 2 * Aprev;
    }

    double captured = k * p.tinc * f;
    if (captured > t.availableMolecules(i, s))
        captured = t.availableMolecules(i, s);
    // This must follow the cap above, since a negative available amount would otherwise be taken
    // as the captured amount and shrink the crystal.
    if (captured < 0)
        captured = 0;
    t.capturedMolecules(i, s) = captured;

    const double previousArea = s > 1 ? A : alpha / 2;
    // Inverts area = radius^2 * alpha / 2. From radius 3, a gain of 7 * alpha / 2 in area gives
    // sqrt(9 + 7) = 4.
    newRadius = std::sqrt(2 * (previousArea + captured / p.xtaldensity) / alpha);

    // The clamp compares in single precision, so a radius just above the wall
    // by less than a float's rounding stays as it is.
    if (g.wallDistance < static_cast<float>(newRadius))
        newRadius = h;
    // These two values are what the direction's next step starts from, so they are written last
    // and always as a matching pair.
    t.aggregateRadius[i] = newRadius;
    t.aggregateSectorArea[i] = newRadius * newRadius * alpha / 2;
}

void growSectorAt(const RunParameters &p, GrowthTables &t, const SectorGeometry &g, int step,
                  std::int16_t thetaIndex) {
    growSectorIn(p, t, g, step, thetaIndex);
}

void growSectorAt(const RunParameters &p, OffsetGrowthTables &t, const SectorGeometry &g, int step,
                  std::int16_t thetaIndex) {
    growSectorIn(p, t, g, step, thetaIndex);
}

namespace {

// The theta passed is a placeholder, as the growth step reads only the wall distance. An empty
// range does nothing.
void growSectorsOneByOne(const RunParameters &p, OffsetGrowthTables &t, const float *wallDistance,
                         int step, int first, int last) {
    for (int i = first; i <= last; ++i)
        growSectorIn(p, t, {0.0F, wallDistance[i]}, step, static_cast<std::int16_t>(i));
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four directions per instruction: each lane does the scalar step's
// operations in its order, and IEEE arithmetic rounds a lane as it rounds a
// scalar. Both sides of each choice are computed and one kept, with the
// scalar step's comparisons, which treat a NaN alike.
typedef double Doubles __attribute__((vector_size(32)));
typedef float Floats __attribute__((vector_size(16)));
// A mask needs lanes as wide as the values it selects between, hence 64-bit masks for Doubles and
// 32-bit ones for Floats.
typedef long long Masks __attribute__((vector_size(32)));
typedef int FloatMasks __attribute__((vector_size(16)));

// Copying bytes lets the address have any alignment. The four values are those of neighbouring
// directions, so the tables must hold the directions of one step side by side.
__attribute__((target("avx2"))) Doubles load(const double *at) {
    Doubles v;
    __builtin_memcpy(&v, at, sizeof v);
    return v;
}
__attribute__((target("avx2"))) void store(double *at, Doubles v) {
    __builtin_memcpy(at, &v, sizeof v);
}

// Grows directions i to i + 3, and only for steps after the first: it has no branch for the
// nucleus and always reads step s - 1. The caller must have checked that the processor has AVX2.
__attribute__((target("avx2"))) void growFourSectors(const RunParameters &p, OffsetGrowthTables &t,
                                                     const float *wallDistance, int s, int i) {
    const Doubles zero = {0, 0, 0, 0};
    const double alpha = p.sectorAngle;
    Floats hFloat;
    __builtin_memcpy(&hFloat, wallDistance + i, sizeof hFloat);
    const Doubles h = __builtin_convertvector(hFloat, Doubles);
    const Doubles r = load(&t.aggregateRadius[i]);
    const Doubles A = load(&t.aggregateSectorArea[i]);

    const Doubles wallGap = h - r;
    store(&t.wallGap(i, s), wallGap);
    const Doubles freeArea = h * h * alpha / 2 - A;
    store(&t.freeArea(i, s), freeArea);
    const Doubles leftOver =
        load(&t.availableMolecules(i, s - 1)) - load(&t.capturedMolecules(i, s - 1));
    // A lane with no free area may give an infinity or NaN here; the selection below replaces it
    // with 0.
    const Doubles refilled =
        (load(&t.concentration(i, s - 1)) - leftOver / freeArea) + p.refillflux * p.tinc;
    const Doubles concentration = freeArea > 0 ? refilled : zero;
    store(&t.concentration(i, s), concentration);
    const Doubles available = concentration * freeArea;
    store(&t.availableMolecules(i, s), available);

    // Lanes where h equals r divide by zero, but those are among the lanes set to 0.
    const Doubles k = wallGap - r <= 0 ? zero : p.diffcoef * concentration * h / (r * (h - r));
    const Doubles f = 2 * A / (r * r);
    Doubles captured = k * p.tinc * f;
    captured = captured > available ? available : captured;
    captured = captured < 0 ? zero : captured;
    store(&t.capturedMolecules(i, s), captured);

    Doubles newRadius = 2 * (A + captured / p.xtaldensity) / alpha;
    newRadius = reinterpret_cast<Doubles>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(newRadius)));
    // Narrowed to single precision before comparing, as in the scalar clamp; the mask is then
    // widened to select doubles.
    const FloatMasks beyond = hFloat < __builtin_convertvector(newRadius, Floats);
    newRadius = __builtin_convertvector(beyond, Masks) ? h : newRadius;
    store(&t.aggregateRadius[i], newRadius);
    store(&t.aggregateSectorArea[i], newRadius * newRadius * alpha / 2);
}

__attribute__((target("avx2"))) void growSectorsFourAtATime(const RunParameters &p,
                                                            OffsetGrowthTables &t,
                                                            const float *wallDistance, int step,
                                                            int first, int last) {
    int i = first;
    // Directions 1 to 10 go as 1 to 4 and 5 to 8, then 9 and 10 singly. A group never reaches past
    // last, so it leaves directions outside the range untouched.
    for (; i + 3 <= last; i += 4)
        growFourSectors(p, t, wallDistance, step, i);
    growSectorsOneByOne(p, t, wallDistance, step, i, last);
}

bool haveFourAtATime() {
    // The processor is asked once, on the first call, and the answer is kept.
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

} // namespace

void growSectorsAt(const RunParameters &p, OffsetGrowthTables &t, const float *wallDistance,
                   int step, std::int16_t first, std::int16_t last) {
#if defined(__x86_64__) && defined(__GNUC__)
    // Step 1 goes to the scalar code, which knows how to start from the nucleus.
    if (step > 1 && haveFourAtATime()) {
        growSectorsFourAtATime(p, t, wallDistance, step, first, last);
        return;
    }
#endif
    growSectorsOneByOne(p, t, wallDistance, step, first, last);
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
