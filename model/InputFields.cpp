/*
 * Finds an input field by its exact name and builds its help and tooltip texts from the shared
 * table.
 */
#include "model/InputFields.h"

#include "model/RunLimits.h"

namespace tarnwick {

const InputFieldFacts *findInputField(std::string_view name) {
    for (const InputFieldFacts &f : inputFields)
        if (name == f.name)
            return &f;
    return nullptr;
}

std::string optionHelp(const InputFieldFacts &facts) {
    std::string help = facts.quantity;
    // Counts such as savetheta have an empty unit and get no trailing comma.
    if (*facts.unit != '\0')
        help += std::string(", ") + facts.unit;
    return help;
}

std::string fieldTooltip(InputField field) {
    std::string text = factsOf(field).meaning;
    for (const std::string &limit : fieldLimits(field))
        text += "\n" + limit;
    return text;
}

} // namespace tarnwick
