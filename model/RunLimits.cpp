#include "model/RunLimits.h"

#include "common/Conversions.h"

#include <array>
#include <cmath>
#include <limits>

namespace tarnwick {
namespace {

struct FieldRef {
    InputField field;
    const std::string FieldTexts::*text;
    const char* label; // as the window's label reads
};

constexpr std::array<FieldRef, 9> fieldsInWindowOrder{{
    {InputField::corralradius, &FieldTexts::corralradius, "Corral Radius"},
    {InputField::diffcoef, &FieldTexts::diffcoef, "Diffusion Coefficient"},
    {InputField::conc, &FieldTexts::conc, "Surface concentration"},
    {InputField::refillflux, &FieldTexts::refillflux, "Refilling Flux"},
    {InputField::tinc, &FieldTexts::tinc, "Time Increment"},
    {InputField::tmax, &FieldTexts::tmax, "Maximum time allowed"},
    {InputField::xtaldensity, &FieldTexts::xtaldensity, "Crystal Density"},
    {InputField::savetheta, &FieldTexts::savetheta, "Save 1 of every … Theta points"},
    {InputField::savetime, &FieldTexts::savetime, "Save 1 of every … time points"},
}};

// Offsets are doubled as 16-bit integers, so the last offset may be 16383.
constexpr double largestCorralRadius = 16385;
constexpr double largestTime = 1e38; // seconds; single precision ends near 3.4e38
constexpr double largestRate = 1e50; // diffusion, concentration and flux

LimitBreach breach(InputField field, std::string message)
{
    return LimitBreach{field, std::move(message), false};
}

} // namespace

std::string fieldLabel(InputField field)
{
    return fieldsInWindowOrder[static_cast<std::size_t>(field)].label;
}

std::optional<LimitBreach> checkRunLimits(const FieldTexts& typed)
{
    for (const FieldRef& f : fieldsInWindowOrder)
        if (!isNumeric(typed.*f.text))
            return LimitBreach{f.field, std::string(f.label) + " must be a number. Type a number such as 10, 2.5 or 1E7.", true};

    // The values the run would use, taken without the derived constants,
    // which only exist within the limits.
    const FieldTexts n = normalisedFields(typed);
    const double corralradius = toNumber(n.corralradius);
    const double tinc = toNumber(n.tinc);
    const double tmax = toNumber(n.tmax);
    const double xtaldensity = toNumber(n.xtaldensity);
    const double rates[] = {toNumber(n.diffcoef), toNumber(n.conc), toNumber(n.refillflux)};

    if (!(corralradius >= 1 && corralradius < largestCorralRadius))
        return breach(InputField::corralradius,
                      "Corral Radius must be at least 1 nm and less than 16385 nm. "
                      "Type a radius in that range.");
    // Far beyond any surface, and far enough from the end of the double
    // range that the capture rate of a sector stays a number.
    for (std::size_t k = 0; k < std::size(rates); ++k) {
        if (!(std::fabs(rates[k]) <= largestRate)) {
            const InputField field = k == 0 ? InputField::diffcoef
                                   : k == 1 ? InputField::conc
                                            : InputField::refillflux;
            return breach(field, fieldLabel(field) + " must lie between -1E+50 and 1E+50. Type a smaller value.");
        }
    }
    // The simulated time is single precision and must stay a number.
    if (!(std::fabs(tinc) <= largestTime))
        return breach(InputField::tinc, "Time Increment must lie between -1E+38 and 1E+38 s. "
                                        "Type a smaller time.");
    if (!(std::fabs(tmax) <= largestTime))
        return breach(InputField::tmax, "Maximum time allowed must lie between -1E+38 and "
                                        "1E+38 s. Type a smaller time.");
    if (tinc == 0)
        return breach(InputField::tinc, "Time Increment must not be 0. Type the length of "
                                        "one time step, such as 30.");
    const double steps = std::nearbyint(tmax / tinc);
    if (!(steps >= 1 && steps <= std::numeric_limits<std::int16_t>::max()))
        return breach(InputField::tmax, "Maximum time allowed divided by Time Increment must give "
                                        "from 1 to 32767 time steps. Change one of the two.");
    if (!(xtaldensity > 0))
        return breach(InputField::xtaldensity, "Crystal Density must be greater than 0. Type a "
                                               "density such as 3.");
    if (toInteger(typed.savetheta).value_or(0) == 0)
        return breach(InputField::savetheta, "Save 1 of every … Theta points must round to a "
                                             "whole number from -32768 to 32767 other than 0. "
                                             "Type 1 to save every direction.");
    if (toInteger(typed.savetime).value_or(0) == 0)
        return breach(InputField::savetime, "Save 1 of every … time points must round to a "
                                            "whole number from -32768 to 32767 other than 0. "
                                            "Type 1 to save every time point.");
    return std::nullopt;
}

} // namespace tarnwick
