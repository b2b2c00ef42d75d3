#pragma once

// Number and text conversions of the whole program. They never consult the
// C locale: the decimal point is always "." and the date separator "/".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The value of a numeric text: blanks around it, a sign, a decimal point and
// an exponent with E or e are accepted. Nothing else is: no "inf", "nan",
// hexadecimal, comma decimals, or a magnitude a double cannot hold.
std::optional<double> parseNumber(std::string_view text);

// parseNumber, with 0 for a text that is not numeric.
double toNumber(std::string_view text);

bool isNumeric(std::string_view text);

// toNumber rounded to the nearest integer, an exact half to the even
// neighbour; empty when the text is not numeric or leaves the 16-bit range.
std::optional<std::int16_t> toInteger(std::string_view text);

// General format: 15 significant digits for a double, 7 for a single, plain
// decimal for a 16-bit integer; exponent form ("1E+15", "1E-05") outside
// 1e-4 <= |x| < 10^digits. Never "-0".
std::string numberText(double value);
std::string numberText(float value);
std::string numberText(std::int16_t value);

// Writes numberText of the value at out, which has room for
// maxNumberTextSize characters; returns the end of the text.
inline constexpr std::size_t maxNumberTextSize = 64;
char *writeNumberText(char *out, double value);
char *writeNumberText(char *out, float value);

// Appends numberText of the value to out, without a temporary string.
void appendNumberText(std::string &out, double value);
void appendNumberText(std::string &out, float value);
void appendNumberText(std::string &out, std::int16_t value);

enum class NumberPattern {
    Whole,    // "0": a whole number, halves away from zero
    Exponent, // "0.00E+00": three significant digits in exponent form
};

std::string formatNumber(double value, NumberPattern pattern);
// A numeric text is formatted as its number; any other text comes back as it is.
std::string formatNumber(std::string_view text, NumberPattern pattern);

// Pads on the left with blanks to width; a longer text is left whole.
std::string alignRight(std::string_view text, std::size_t width);

struct CalendarDate {
    int year = 0;  // e.g. 1999
    int month = 0; // 1 .. 12
    int day = 0;   // 1 .. 31
};

// "yy/m/d": 18 August 1999 gives "99/8/18".
std::string dateText(CalendarDate date);

} // namespace tarnwick
