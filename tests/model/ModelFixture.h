/*
 * Gives the model tests nine valid field texts and the normalise-then-read path from such texts to
 * run parameters.
 */
#pragma once

#include "model/GrowthTables.h"
#include "model/RunParameters.h"

namespace tarnwick::testing {

inline FieldTexts defaultFields() {
    return {"10", "10000000", "0.01", "0.00125", "30", "300", "3", "1", "1"};
}

inline RunParameters parametersFrom(FieldTexts f) {
    return readRunParameters(normalisedFields(std::move(f)));
}

} // namespace tarnwick::testing
