#include "model/RunLimits.h"

#include "common/Conversions.h"

#include <array>
#include <cmath>
#include <limits>

namespace tarnwick {
namespace {

// Offsets are doubled as 16-bit integers, so the last offset may be 16383.
constexpr double largestCorralRadius = 16385;
constexpr double largestTime = 1e38; // seconds; single precision ends near 3.4e38
constexpr double largestRate = 1e50; // diffusion, concentration and flux

LimitBreach breach(InputField field, std::string limit, const char *advice) {
    return LimitBreach{field, limit + " " + advice, false};
}

// Each limit in one sentence: a refusal gives it with what to type instead,
// the field's tooltip gives it alone.
const char *const radiusLimit = "Corral Radius must be at least 1 nm and less than 16385 nm.";
const char *const nonZeroIncrement = "Time Increment must not be 0.";
const char *const stepCountLimit =
    "Maximum time allowed divided by Time Increment must give from 1 to 32767 time steps.";
const char *const densityLimit = "Crystal Density must be greater than 0.";

std::string labelOf(InputField field) {
    return factsOf(field).label;
}

std::string rateLimit(InputField field) {
    return labelOf(field) + " must lie between -1E+50 and 1E+50.";
}

std::string timeLimit(InputField field) {
    return labelOf(field) + " must lie between -1E+38 and 1E+38 s.";
}

std::string intervalLimit(InputField field) {
    return labelOf(field) + " must round to a whole number from -32768 to 32767 other than 0.";
}

} // namespace

std::string fieldLabel(InputField field) {
    return labelOf(field);
}

std::vector<std::string> fieldLimits(InputField field) {
    switch (field) {
    case InputField::corralradius:
        return {radiusLimit};
    case InputField::diffcoef:
    case InputField::conc:
    case InputField::refillflux:
        return {rateLimit(field)};
    case InputField::tinc:
        return {timeLimit(field), nonZeroIncrement, stepCountLimit};
    case InputField::tmax:
        return {timeLimit(field), stepCountLimit};
    case InputField::xtaldensity:
        return {densityLimit};
    case InputField::savetheta:
    case InputField::savetime:
        return {intervalLimit(field)};
    }
    return {};
}

std::optional<LimitBreach> checkRunLimits(const FieldTexts &typed) {
    for (const InputFieldFacts &f : inputFields)
        if (!isNumeric(typed.*f.text))
            return LimitBreach{f.field,
                               std::string(f.label) +
                                   " must be a number. Type a number such as 10, 2.5 or 1E7.",
                               true};

    // The values the run would use, taken without the derived constants,
    // which only exist within the limits.
    const FieldTexts n = normalisedFields(typed);
    const double corralradius = toNumber(n.corralradius);
    const double tinc = toNumber(n.tinc);
    const double tmax = toNumber(n.tmax);
    const double xtaldensity = toNumber(n.xtaldensity);
    const double rates[] = {toNumber(n.diffcoef), toNumber(n.conc), toNumber(n.refillflux)};

    if (!(corralradius >= 1 && corralradius < largestCorralRadius))
        return breach(InputField::corralradius, radiusLimit, "Type a radius in that range.");
    // Far beyond any surface, and far enough from the end of the double
    // range that the capture rate of a sector stays a number.
    for (std::size_t k = 0; k < std::size(rates); ++k) {
        if (!(std::fabs(rates[k]) <= largestRate)) {
            const InputField field = k == 0   ? InputField::diffcoef
                                     : k == 1 ? InputField::conc
                                              : InputField::refillflux;
            return breach(field, rateLimit(field), "Type a smaller value.");
        }
    }
    // The simulated time is single precision and must stay a number.
    if (!(std::fabs(tinc) <= largestTime))
        return breach(InputField::tinc, timeLimit(InputField::tinc), "Type a smaller time.");
    if (!(std::fabs(tmax) <= largestTime))
        return breach(InputField::tmax, timeLimit(InputField::tmax), "Type a smaller time.");
    if (tinc == 0)
        return breach(InputField::tinc, nonZeroIncrement,
                      "Type the length of one time step, such as 30.");
    const double steps = std::nearbyint(tmax / tinc);
    if (!(steps >= 1 && steps <= std::numeric_limits<std::int16_t>::max()))
        return breach(InputField::tmax, stepCountLimit, "Change one of the two.");
    if (!(xtaldensity > 0))
        return breach(InputField::xtaldensity, densityLimit, "Type a density such as 3.");
    if (toInteger(typed.savetheta).value_or(0) == 0)
        return breach(InputField::savetheta, intervalLimit(InputField::savetheta),
                      "Type 1 to save every direction.");
    if (toInteger(typed.savetime).value_or(0) == 0)
        return breach(InputField::savetime, intervalLimit(InputField::savetime),
                      "Type 1 to save every time point.");
    return std::nullopt;
}

} // namespace tarnwick
