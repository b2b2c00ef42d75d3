/*
 * Makes the start-up field texts by passing plain numbers through numberText; the list is
 * positional, so swapping two entries puts a value in the wrong field.
 */
#include "model/StartUpFields.h"

#include "common/Conversions.h"

#include <cstdint>

namespace tarnwick {

FieldTexts startUpFields() {
    return {numberText(std::int16_t{10}),
            numberText(1e7),
            numberText(0.01),
            numberText(0.00125),
            numberText(std::int16_t{30}),
            numberText(std::int16_t{300}),
            numberText(std::int16_t{3}),
            numberText(std::int16_t{1}),
            numberText(std::int16_t{1})};
}

} // namespace tarnwick
