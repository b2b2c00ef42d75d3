#include "model/SectorGrowth.h"

#include <cmath>

namespace tarnwick {

SectorGeometry sectorGeometry(const RunParameters &p, std::int16_t xoffset,
                              std::int16_t thetaIndex) {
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
    const double r = t.aggregateRadius[i];
    const double A = t.aggregateSectorArea[i];

    double Aprev = 0;
    double k = 0;
    double f = 0;
    double newRadius = 0;

    if (s > 1) {
        t.wallGap(i, s) = h - r;
        t.freeArea(i, s) = h * h * alpha / 2 - A;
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
        if (t.wallGap(i, s) - r <= 0)
            k = 0;
        else
            k = p.diffcoef * t.concentration(i, s) * h / (r * (h - r));
        f = 2 * Aprev / (r * r);
    } else {
        if (t.wallGap(i, 1) - 1 <= 0)
            k = 0;
        else
            k = p.diffcoef * t.concentration(i, 1) * h / (h - 1);
        f = 2 * Aprev;
    }

    double captured = k * p.tinc * f;
    if (captured > t.availableMolecules(i, s))
        captured = t.availableMolecules(i, s);
    if (captured < 0)
        captured = 0;
    t.capturedMolecules(i, s) = captured;

    const double previousArea = s > 1 ? A : alpha / 2;
    newRadius = std::sqrt(2 * (previousArea + captured / p.xtaldensity) / alpha);

    // The clamp compares in single precision, so a radius just above the wall
    // by less than a float's rounding stays as it is.
    if (g.wallDistance < static_cast<float>(newRadius))
        newRadius = h;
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

float growSector(const RunParameters &p, GrowthTables &t, std::int16_t xoffset, int step,
                 std::int16_t thetaIndex) {
    const SectorGeometry g = sectorGeometry(p, xoffset, thetaIndex);
    growSectorAt(p, t, g, step, thetaIndex);
    return g.theta;
}

} // namespace tarnwick
