#pragma once

#include "model/RunParameters.h"

#include <array>
#include <string>
#include <string_view>

namespace tarnwick {

enum class InputField {
    corralradius,
    diffcoef,
    conc,
    refillflux,
    tinc,
    tmax,
    xtaldensity,
    savetheta,
    savetime,
};

// What is known of one of the nine input fields, for every place that names
// it: the window's control and label, its tooltip, tarnwick-run's option and
// --help, the params file, a study's grid and the data-file reader.
struct InputFieldFacts {
    InputField field;
    const char *name;              // control name, option (--name), params-file key
    std::string FieldTexts::*text; // its text among the nine
    const char *caption;           // the window's label beside the field
    const char *label;             // the field as refusals and limits name it
    const char *quantity;          // what it sets, for --help
    const char *unit;              // its unit; empty for a count
    const char *meaning;           // the tooltip's first line
    const char *headerLabel;       // the data-file header line before the value; empty if none
    const char *headerUnit;        // and after it
    const char *runFolderName;     // its short name in a study's run folders: r10_d1e7
};

inline constexpr std::array<InputFieldFacts, 9> inputFields{{
    {InputField::corralradius, "corralradius", &FieldTexts::corralradius, "Corral Radius, nm",
     "Corral Radius", "corral radius", "nm",
     "The radius of the circular corral, in nm. The nucleation point is placed at every whole "
     "nm from the centre for which the offset plus 1 does not exceed it.",
     "Corral Radius: ", " nm", "r"},
    {InputField::diffcoef, "diffcoef", &FieldTexts::diffcoef, "Diffusion Coefficient, nm^2/s",
     "Diffusion Coefficient", "diffusion coefficient", "nm^2/s",
     "The diffusion coefficient of the molecules on the surface, in nm^2/s.",
     "Diffusion Coefficient: ", " nm/s", "d"},
    {InputField::conc, "conc", &FieldTexts::conc, "Surface concentration, molecules/nm^2",
     "Surface concentration", "surface concentration", "molecules/nm^2",
     "The surface concentration of the molecules, in molecules/nm^2.",
     "Initial Concentration: ", " molecules/nm", "c"},
    // The label keeps the window's historical form of the unit.
    {InputField::refillflux, "refillflux", &FieldTexts::refillflux,
     "Refilling Flux, molecules/nm^2*s", "Refilling Flux", "refilling flux", "molecules/(nm^2*s)",
     "The flux that refills the surface with molecules, in molecules/(nm^2*s).",
     "Refill Flux: ", " molecules/s", "f"},
    {InputField::tinc, "tinc", &FieldTexts::tinc, "Time Increment, s", "Time Increment",
     "time increment", "s", "The time increment of one step of the model, in s.",
     "Time Increment: ", " s", "tinc"},
    {InputField::tmax, "tmax", &FieldTexts::tmax, "Maximum time allowed, s", "Maximum time allowed",
     "maximum time allowed", "s",
     "The maximum time allowed, in s: the model runs until it, in steps of the time increment.",
     "Time Allowed: ", " s", "tmax"},
    {InputField::xtaldensity, "xtaldensity", &FieldTexts::xtaldensity,
     "Crystal Density, molecules/nm^2", "Crystal Density", "crystal density", "molecules/nm^2",
     "The density of the molecules in the aggregate (the crystal), in molecules/nm^2.",
     "Crystal Density: ", " molecules/nm", "x"},
    {InputField::savetheta, "savetheta", &FieldTexts::savetheta, "Theta points",
     "Save 1 of every … Theta points", "save 1 of every N directions", "",
     "Keeps 1 of every N directions (one per degree) in the radius profiles file.", "", "",
     "stheta"},
    {InputField::savetime, "savetime", &FieldTexts::savetime, "time points",
     "Save 1 of every … time points", "save 1 of every N time points", "",
     "Keeps 1 of every N time points in both data files.", "", "", "stime"},
}};

constexpr const InputFieldFacts &factsOf(InputField field) {
    return inputFields[static_cast<std::size_t>(field)];
}

// The field of a control or option name, or nullptr.
const InputFieldFacts *findInputField(std::string_view name);

// "corral radius, nm": what an option sets, with its unit.
std::string optionHelp(const InputFieldFacts &facts);

// The tooltip: the meaning, then each limit a run keeps the field to.
std::string fieldTooltip(InputField field);

} // namespace tarnwick
