#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// The nine input texts of a calculation, in the order of the window.
struct FieldTexts {
    std::string corralradius;
    std::string diffcoef;
    std::string conc;
    std::string refillflux;
    std::string tinc;
    std::string tmax;
    std::string xtaldensity;
    std::string savetheta;
    std::string savetime;
};

// The six fields a calculation rewrites to numberText(toNumber(text)) before
// it reads them; conc, savetheta and savetime keep their texts as typed.
FieldTexts normalisedFields(FieldTexts fields);

struct RunParameters {
    double corralradius = 0;    // corral radius R, nm
    double diffcoef = 0;        // diffusion coefficient, nm^2/s
    double conc = 0;            // initial surface concentration, molecules/nm^2
    double refillflux = 0;      // refilling flux, molecules/(nm^2*s)
    double tinc = 0;            // time increment of one step, s
    double tmax = 0;            // time allowed, s
    double xtaldensity = 0;     // crystal density, molecules/nm^2
    std::int16_t saveTheta = 0; // keep 1 of every N directions (rounded)
    double savethetaValue = 0;  // the same interval as typed
    std::int16_t saveTime = 0;  // keep 1 of every N time points

    // The normalised texts, as the data-file headers print them.
    std::string corralradiusText;
    std::string diffcoefText;
    std::string refillfluxText;
    std::string tincText;
    std::string tmaxText;
    std::string xtaldensityText;

    // Derived constants.
    std::int16_t stepCount = 0; // tmax / tinc, halves to even
    int offsetCount = 0;        // whole nm offsets with x + 1 <= R
    double corralArea = 0;      // nm^2
    double sectorAngle = 0;     // one degree, rad
};

// pi as the model has always written it: eleven decimals, not full precision.
inline constexpr double modelPi = 3.14159265359;

// Takes the parameters from the nine texts, the first six already normalised.
// The texts must lie within the run limits (see RunLimits.h).
RunParameters readRunParameters(const FieldTexts &fields);

} // namespace tarnwick
