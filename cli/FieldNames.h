#pragma once

#include "model/InputFields.h"

#include <array>
#include <string_view>

namespace tarnwick::cli {

// The nine parameters by the names of the window's fields, in its order.
using FieldName = InputFieldFacts;
inline constexpr const std::array<InputFieldFacts, 9> &fieldNames = inputFields;

// The entry of a name, or nullptr.
inline const FieldName *findField(std::string_view name) {
    return findInputField(name);
}

inline const FieldName &entryOf(InputField field) {
    return factsOf(field);
}

} // namespace tarnwick::cli
