// Any byte string as the text of an input field, and any eight bytes as a
// double: the conversions must agree with each other and never fail.
#include "common/Conversions.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

using namespace tarnwick;

namespace {

// Aborts so that the fuzzer sees a crash and keeps the input. Unlike assert, it still works when
// NDEBUG is set.
void require(bool condition) {
    if (!condition)
        std::abort();
}

void checkExponentShape(const std::string &text) {
    // d.ddE+dd, with an optional minus sign in front.
    const std::size_t start = text.size() > 0 && text[0] == '-' ? 1 : 0;
    // The size comes first because the checks below index up to start + 5. It is a lower bound, as
    // an exponent may have three digits, as in 1.00E-300.
    require(text.size() >= start + 8);
    require(text[start + 1] == '.' && text[start + 4] == 'E');
    require(text[start + 5] == '+' || text[start + 5] == '-');
}

void checkDouble(double x) {
    if (!std::isfinite(x))
        return;
    const std::string text = numberText(x);
    require(text != "-0");
    require(isNumeric(text));
    // Compares texts, since fifteen digits need not give back the same double.
    require(numberText(toNumber(text)) == text);
    checkExponentShape(formatNumber(x, NumberPattern::Exponent));
    const std::string whole = formatNumber(x, NumberPattern::Whole);
    require(isNumeric(whole) && whole != "-0");

    const float f = static_cast<float>(x);
    // A finite double such as 1e300 is outside the range of float.
    if (std::isfinite(f)) {
        const std::string single = numberText(f);
        require(isNumeric(single) && single != "-0");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The fuzzer's bytes have no terminating null, so the length has to go along.
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    const std::optional<double> value = parseNumber(text);
    require(isNumeric(text) == value.has_value());
    require(toNumber(text) == value.value_or(0.0) || std::isnan(*value));
    if (value) {
        require(std::isfinite(*value));
        checkDouble(*value);
        const std::optional<std::int16_t> whole = toInteger(text);
        // A number outside 16 bits, such as 1e10, rightly gives no integer.
        if (whole)
            require(std::fabs(*value - *whole) <= 0.5);
        checkExponentShape(formatNumber(text, NumberPattern::Exponent));
    } else {
        require(!toInteger(text));
        require(formatNumber(text, NumberPattern::Whole) == text);
    }
    const std::string aligned = alignRight(text, 8);
    // Three bytes become eight, twelve stay twelve.
    require(aligned.size() == std::max<std::size_t>(size, 8));

    if (size >= sizeof(double)) {
        double raw = 0;
        // Copied because data may not be aligned for a double.
        std::memcpy(&raw, data, sizeof raw);
        checkDouble(raw);
    }
    return 0;
}
