/*
 * Turns the typed input texts into the numbers a calculation works with. normalisedFields rewrites
 * six of the texts in the program's own number format, and readRunParameters then converts all
 * nine, keeps those six spellings beside their values and derives the constants. The limits check
 * has to pass before readRunParameters is called, because the step count is cast to 16 bits
 * without a test.
 */
#include "model/RunParameters.h"

#include "common/Conversions.h"

#include <cmath>

namespace tarnwick {
namespace {

std::string normalised(const std::string &text) {
    // A text that is not numeric is left for the limits check to refuse.
    if (!isNumeric(text))
        return text;
    return numberText(toNumber(text));
}

} // namespace

FieldTexts normalisedFields(FieldTexts fields) {
    fields.corralradius = normalised(fields.corralradius);
    fields.diffcoef = normalised(fields.diffcoef);
    fields.refillflux = normalised(fields.refillflux);
    fields.tinc = normalised(fields.tinc);
    fields.tmax = normalised(fields.tmax);
    fields.xtaldensity = normalised(fields.xtaldensity);
    return fields;
}

RunParameters readRunParameters(const FieldTexts &fields) {
    RunParameters p;
    p.corralradius = toNumber(fields.corralradius);
    p.diffcoef = toNumber(fields.diffcoef);
    p.conc = toNumber(fields.conc);
    p.refillflux = toNumber(fields.refillflux);
    p.tinc = toNumber(fields.tinc);
    p.tmax = toNumber(fields.tmax);
    p.xtaldensity = toNumber(fields.xtaldensity);
    // A text that yields no integer becomes 0, which the limits check refuses as an interval.
    p.saveTheta = toInteger(fields.savetheta).value_or(0);
    p.savethetaValue = toNumber(fields.savetheta);
    p.saveTime = toInteger(fields.savetime).value_or(0);

    p.corralradiusText = fields.corralradius;
    p.diffcoefText = fields.diffcoef;
    p.refillfluxText = fields.refillflux;
    p.tincText = fields.tinc;
    p.tmaxText = fields.tmax;
    p.xtaldensityText = fields.xtaldensity;

    // The limits check has made sure the quotient rounds into 1 .. 32767.
    p.stepCount = static_cast<std::int16_t>(std::nearbyint(p.tmax / p.tinc));
    // A radius of 10.7 gives 10 offsets, 0 to 9.
    p.offsetCount = static_cast<int>(std::floor(p.corralradius));
    p.corralArea = p.corralradius * p.corralradius * modelPi;
    p.sectorAngle = modelPi / 180;
    return p;
}

} // namespace tarnwick
