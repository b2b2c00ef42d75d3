#pragma once

#include "model/RunLimits.h"
#include "model/RunParameters.h"

#include <array>
#include <string>
#include <string_view>

namespace tarnwick::cli {

// The nine parameters by the names of the window's fields, in its order.
struct FieldName {
    const char *name;
    std::string FieldTexts::*text;
    InputField field;
    const char *help; // what the option sets, with its unit
};

inline constexpr std::array<FieldName, 9> fieldNames{{
    {"corralradius", &FieldTexts::corralradius, InputField::corralradius, "corral radius, nm"},
    {"diffcoef", &FieldTexts::diffcoef, InputField::diffcoef, "diffusion coefficient, nm^2/s"},
    {"conc", &FieldTexts::conc, InputField::conc, "surface concentration, molecules/nm^2"},
    {"refillflux", &FieldTexts::refillflux, InputField::refillflux,
     "refilling flux, molecules/(nm^2*s)"},
    {"tinc", &FieldTexts::tinc, InputField::tinc, "time increment, s"},
    {"tmax", &FieldTexts::tmax, InputField::tmax, "maximum time allowed, s"},
    {"xtaldensity", &FieldTexts::xtaldensity, InputField::xtaldensity,
     "crystal density, molecules/nm^2"},
    {"savetheta", &FieldTexts::savetheta, InputField::savetheta, "save 1 of every N directions"},
    {"savetime", &FieldTexts::savetime, InputField::savetime, "save 1 of every N time points"},
}};

// The entry of a name, or nullptr.
inline const FieldName *findField(std::string_view name) {
    for (const FieldName &f : fieldNames)
        if (name == f.name)
            return &f;
    return nullptr;
}

inline const FieldName &entryOf(InputField field) {
    return fieldNames[static_cast<std::size_t>(field)];
}

} // namespace tarnwick::cli
