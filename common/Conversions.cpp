/*
 * Turns texts into numbers and numbers into texts by way of charconv, so the locale plays no part.
 * Reading rests on parseNumber, which checks the shape before it converts. Writing a
 * floating-point number ends in writeNumberText: doubles first try the integer arithmetic of
 * writeFifteenDigits, and what that declines goes to writeGeneral, as floats do directly. The
 * patterns of formatNumber are separate and round halves away from zero, whereas the fifteen-digit
 * path rounds exact ties to even.
 */
#include "common/Conversions.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tarnwick {
namespace {

// Line ends are not blanks here, so "5\r" is not a number.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// sign? (digits [. digits*] | . digits) ([eE] sign? digits)?
bool hasNumberShape(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t mantissaDigits = 0;
    while (i < s.size() && isDigit(s[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
            ++mantissaDigits;
        }
    }
    // Digits on both sides of the point count together: "5." and ".5" pass, "." alone does not.
    if (mantissaDigits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    return i == s.size();
}

// to_chars writes "e+15"; the program's texts use "E+15".
void upperCaseExponent(char *first, char *last) {
    for (char *p = first; p != last; ++p)
        if (*p == 'e')
            *p = 'E';
}

// The fifteen significant digits of a double from 1e-8 up to 1e15, rounded
// half to even from its exact binary value, as to_chars rounds them, in
// 128-bit integers: m 2^e 10^k with m below 2^53 and 10^k below 2^75 fits.
// Written as to_chars writes the general format. False for other values.
__extension__ using Wide = unsigned __int128;

char *writeFifteenDigits(char *out, double value) {
    const double magnitude = std::fabs(value);
    // Written as a negation so that NaN fails it too. A null result tells writeNumberText to take
    // the general way.
    if (!(magnitude >= 1e-8 && magnitude < 1e15))
        return nullptr;
    // magnitude = m / 2^shift, a normal number with shift from 3 to 79 here.
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const int biased = static_cast<int>(bits >> 52);
    // Puts back the leading 1 that the binary format leaves out.
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int shift = 1075 - biased;
    static constexpr std::array<Wide, 23> powers = [] {
        std::array<Wide, 23> p{};
        p[0] = 1;
        for (std::size_t i = 1; i < p.size(); ++i)
            p[i] = p[i - 1] * 10;
        return p;
    }();
    constexpr std::uint64_t smallest = 100'000'000'000'000; // 10^14
    // The decimal exponent, floor(b log10 2) from the binary exponent b,
    // mended below when one off.
    int exponent = ((biased - 1023) * 78913) >> 18;
    std::uint64_t digits = 0;
    // The estimate can be one too low. For 1000, b is 9 and the estimate 2; scaling by 10^12 then
    // gives 10^15, one digit too many, so the exponent becomes 3 and the next pass gives 10^14.
    for (;;) {
        const int k = 14 - exponent;
        // Just above 1e-8 the estimate is -9, which would need 10^23, beyond the table; such
        // values are left to writeGeneral.
        if (k < 0 || k >= static_cast<int>(powers.size()))
            return nullptr;
        const Wide scaled = m * powers[static_cast<std::size_t>(k)];
        const Wide whole = scaled >> shift;
        const Wide rest = scaled - (whole << shift);
        const Wide half = Wide{1} << (shift - 1);
        auto rounded = static_cast<std::uint64_t>(whole);
        if (rest > half || (rest == half && (rounded & 1) != 0))
            ++rounded;
        if (rounded < smallest) {
            --exponent;
            continue;
        }
        if (rounded >= 10 * smallest) {
            if (whole >= 10 * smallest) { // the estimate was low
                ++exponent;
                continue;
            }
            rounded = smallest; // 9.99...95 rounds up to the next power of ten
            ++exponent;
        }
        digits = rounded;
        break;
    }
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324"
                                    "25262728293031323334353637383940414243444546474849"
                                    "50515253545556575859606162636465666768697071727374"
                                    "75767778798081828384858687888990919293949596979899";
    char text[16];
    // Seven pairs fill places 14 down to 1; the one digit left over is the first.
    for (int i = 14; i > 0; i -= 2) {
        const auto pair = static_cast<std::size_t>(digits % 100) * 2;
        digits /= 100;
        text[i - 1] = pairs[pair];
        text[i] = pairs[pair + 1];
    }
    text[0] = static_cast<char>('0' + digits);
    // Trailing zeros are dropped as the general format does, but they stay in text, where the
    // whole-number case below may still need them.
    int used = 15;
    while (used > 1 && text[used - 1] == '0')
        --used;
    const auto put = [&out](const char *from, int count) {
        std::memcpy(out, from, static_cast<std::size_t>(count));
        out += count;
    };
    if (value < 0)
        *out++ = '-';
    // The limits of the general format at fifteen digits. An exponent of 15 does occur:
    // 999999999999999.9 rounds up to "1E+15".
    if (exponent < -4 || exponent >= 15) {
        *out++ = text[0];
        if (used > 1) {
            *out++ = '.';
            put(text + 1, used - 1);
        }
        *out++ = 'E';
        *out++ = exponent < 0 ? '-' : '+';
        const int shown = exponent < 0 ? -exponent : exponent;
        *out++ = static_cast<char>('0' + shown / 10);
        *out++ = static_cast<char>('0' + shown % 10);
    } else if (exponent >= 0) {
        const int whole = exponent + 1;
        // May copy more than used: 1200 has used 2 and whole 4, and its two zeros are still in
        // text.
        put(text, whole);
        if (used > whole) {
            *out++ = '.';
            put(text + whole, used - whole);
        }
    } else {
        *out++ = '0';
        *out++ = '.';
        // For 0.00012 the exponent is -4, so three zeros follow the point before "12".
        for (int zeros = -exponent - 1; zeros > 0; --zeros)
            *out++ = '0';
        put(text, used);
    }
    return out;
}

template <typename Real> char *writeGeneral(char *out, Real value, int digits) {
    if (value == 0) { // also -0
        *out++ = '0';
        return out;
    }
    auto [end, ec] =
        std::to_chars(out, out + maxNumberTextSize, value, std::chars_format::general, digits);
    (void)ec; // maxNumberTextSize characters hold any double in general format
    upperCaseExponent(out, end);
    return end;
}

std::string exponentText(double value) {
    if (value == 0)
        return "0.00E+00";
    if (!std::isfinite(value))
        return numberText(value);

    // Thirty significant digits show any double near a three-digit tie
    // exactly enough to round it half away from zero, as the "0" pattern does.
    std::array<char, 64> buf{};
    // The sign is left out so that the digits stand at fixed places: 0, 2 and 3 are shown, and 4
    // decides the rounding.
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value),
                                   std::chars_format::scientific, 30);
    (void)ec;
    std::string_view longForm(buf.data(), static_cast<std::size_t>(end - buf.data()));
    const std::size_t ePos = longForm.find('e');
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so a plus is stepped over.
    std::from_chars(longForm.data() + ePos + 1 + (longForm[ePos + 1] == '+' ? 1 : 0),
                    longForm.data() + longForm.size(), exponent);

    std::array<int, 3> digits{longForm[0] - '0', longForm[2] - '0', longForm[3] - '0'};
    // 1.125 is exact in binary and becomes 1.13E+00. The carry runs leftwards through nines: 1.996
    // becomes 2.00E+00.
    if (longForm[4] >= '5') {
        int k = 2;
        while (k >= 0 && ++digits[static_cast<std::size_t>(k)] == 10) {
            digits[static_cast<std::size_t>(k)] = 0;
            --k;
        }
        if (k < 0) { // 9.995 becomes 1.00 with the next exponent
            digits = {1, 0, 0};
            ++exponent;
        }
    }

    std::string text;
    if (value < 0)
        text.push_back('-');
    text.push_back(static_cast<char>('0' + digits[0]));
    text.push_back('.');
    text.push_back(static_cast<char>('0' + digits[1]));
    text.push_back(static_cast<char>('0' + digits[2]));
    text.push_back('E');
    text.push_back(exponent < 0 ? '-' : '+');
    const int magnitude = exponent < 0 ? -exponent : exponent;
    // At least two exponent digits; three are written when needed, as in 1.00E+100.
    if (magnitude < 10)
        text.push_back('0');
    text += std::to_string(magnitude);
    return text;
}

std::string wholeText(double value) {
    const double rounded = std::round(value); // halves away from zero
    // Also catches the -0 that -0.4 rounds to, which would otherwise be written with its sign.
    if (rounded == 0)
        return "0";
    if (!std::isfinite(rounded))
        return numberText(rounded);
    std::array<char, 400> buf{};
    auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), rounded, std::chars_format::fixed, 0);
    (void)ec; // 400 characters hold the largest double written out
    return std::string(buf.data(), end);
}

} // namespace

std::optional<double> parseNumber(std::string_view text) {
    std::string_view s = trimBlanks(text);
    // The shape test keeps out "inf" and "nan", which from_chars would accept. It also refuses an
    // empty text, so front() below has a character to look at.
    if (!hasNumberShape(s))
        return std::nullopt;
    if (s.front() == '+') // from_chars takes a minus sign only
        s.remove_prefix(1);
    double value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A number too large for a double, such as "1e999", is refused here, not turned into infinity.
    if (ec != std::errc{} || ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

// An unreadable text and a real zero both give 0; callers that must tell them apart need
// parseNumber or isNumeric.
double toNumber(std::string_view text) {
    return parseNumber(text).value_or(0.0);
}

bool isNumeric(std::string_view text) {
    return parseNumber(text).has_value();
}

std::optional<std::int16_t> toInteger(std::string_view text) {
    const std::optional<double> value = parseNumber(text);
    if (!value)
        return std::nullopt;
    const double rounded = std::nearbyint(*value); // ties to even in the default rounding mode
    // The range is tested after rounding and before the cast, which would be undefined outside it.
    // "32767.4" gives 32767, while "32767.5" rounds to 32768 and is refused.
    if (!(rounded >= std::numeric_limits<std::int16_t>::min() &&
          rounded <= std::numeric_limits<std::int16_t>::max()))
        return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

// Writes no closing null and returns the end of the text; out needs room for maxNumberTextSize
// characters.
char *writeNumberText(char *out, double value) {
    // Fifteen digits would round the largest doubles up past the range of a
    // double; the next lower fifteen-digit text still reads back.
    if (std::fabs(value) >= 1.797693134862315e308 && std::isfinite(value)) {
        const std::string_view text =
            value < 0 ? "-1.79769313486231E+308" : "1.79769313486231E+308";
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }
    if (char *end = writeFifteenDigits(out, value))
        return end;
    return writeGeneral(out, value, 15);
}

// Floats keep their own overload: at fifteen digits 0.1f would show its binary error, at seven it
// is "0.1".
char *writeNumberText(char *out, float value) {
    return writeGeneral(out, value, 7);
}

void appendNumberText(std::string &out, double value) {
    char text[maxNumberTextSize];
    out.append(text, writeNumberText(text, value));
}

void appendNumberText(std::string &out, float value) {
    char text[maxNumberTextSize];
    out.append(text, writeNumberText(text, value));
}

void appendNumberText(std::string &out, std::int16_t value) {
    std::array<char, 8> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    (void)ec;
    out.append(buf.data(), end);
}

std::string numberText(double value) {
    std::string text;
    appendNumberText(text, value);
    return text;
}

std::string numberText(float value) {
    std::string text;
    appendNumberText(text, value);
    return text;
}

std::string numberText(std::int16_t value) {
    std::string text;
    appendNumberText(text, value);
    return text;
}

std::string formatNumber(double value, NumberPattern pattern) {
    return pattern == NumberPattern::Whole ? wholeText(value) : exponentText(value);
}

// A text that is no number comes back unchanged, blanks included.
std::string formatNumber(std::string_view text, NumberPattern pattern) {
    if (const std::optional<double> value = parseNumber(text))
        return formatNumber(*value, pattern);
    return std::string(text);
}

std::string alignRight(std::string_view text, std::size_t width) {
    std::string aligned;
    // A text already as wide as width is not cut.
    if (text.size() < width)
        aligned.assign(width - text.size(), ' ');
    aligned += text;
    return aligned;
}

std::string dateText(CalendarDate date) {
    // The second remainder keeps negative years in 0 to 99: -1 gives 99. The year has two digits,
    // while month and day get no leading zero.
    const int yy = ((date.year % 100) + 100) % 100;
    std::string text;
    text.push_back(static_cast<char>('0' + yy / 10));
    text.push_back(static_cast<char>('0' + yy % 10));
    text += '/' + std::to_string(date.month) + '/' + std::to_string(date.day);
    return text;
}

} // namespace tarnwick
