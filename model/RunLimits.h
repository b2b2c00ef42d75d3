#pragma once

#include "model/InputFields.h"
#include "model/RunParameters.h"

#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// The first input that keeps a run from starting, and why, in the words of
// the window's labels.
struct LimitBreach {
    InputField field;
    std::string message;     // e.g. "Crystal Density must be greater than 0."
    bool notNumeric = false; // the text is no number at all
};

// The field's name as its label in the window reads, e.g. "Crystal Density".
std::string fieldLabel(InputField field);

// The limits a field's value must keep for a run to start, one sentence each,
// in the words the refusal of checkRunLimits starts with.
std::vector<std::string> fieldLimits(InputField field);

// Judges the nine texts as typed, after the same normalisation the
// calculation applies; empty when a run may start from them.
std::optional<LimitBreach> checkRunLimits(const FieldTexts &typed);

} // namespace tarnwick
