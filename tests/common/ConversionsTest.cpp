/*
 * Pins the conversions between text and numbers to exact results: which texts count as numbers,
 * how halves round, and how doubles, floats, 16-bit integers and dates are written. Most of it is
 * tables run through small parameterised suites, and one suite, Text, serves several tables
 * because its cases carry text that is already converted. Two further tests go beyond tables: one
 * compares a large set of doubles with std::to_chars, the other reads written text back in. The
 * helpers keep no state, and the random values come from a fixed seed, so a failure can be
 * repeated.
 */
#include "common/Conversions.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace tarnwick {
namespace {

// Makes a gtest case name from an input text, since gtest takes only letters, digits and
// underscores there. "-2.5" becomes "t__2_5" and "2.5" becomes "t_2_5" once the caller has put
// "t_" in front. Names must also differ within a suite, so two texts that vary only in punctuation
// would clash. The cast matters because isalnum is undefined for a negative char.
std::string caseName(std::string name) {
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

struct ParseCase {
    const char *name;
    const char *text;
    // Empty when the text must be refused.
    std::optional<double> value;
};

void PrintTo(const ParseCase &c, std::ostream *os) {
    *os << '"' << c.text << '"';
}

class ParseNumber : public ::testing::TestWithParam<ParseCase> {};

// The three functions have to agree on each text. toNumber has no way to report a refusal and
// gives 0 instead, so callers who must tell "0" from junk need isNumeric or parseNumber.
TEST_P(ParseNumber, AcceptsOnlyPlainDecimalNumbers) {
    const ParseCase &c = GetParam();
    EXPECT_EQ(isNumeric(c.text), c.value.has_value());
    EXPECT_EQ(parseNumber(c.text), c.value);
    EXPECT_EQ(toNumber(c.text), c.value.value_or(0.0));
}

// A text too large for a double, such as 1e999, is refused and doesn't become infinity. A comma is
// refused as decimal separator, whatever the locale.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseNumber,
    ::testing::Values(
        ParseCase{"integer", "10", 10.0}, ParseCase{"blanksAround", " 12 ", 12.0},
        ParseCase{"tabsAround", "\t7\t", 7.0}, ParseCase{"lowerExponent", "1e3", 1000.0},
        ParseCase{"upperExponent", "1E7", 1e7}, ParseCase{"negativeExponent", "1e-2", 0.01},
        ParseCase{"signedExponent", "2.5E+2", 250.0}, ParseCase{"negative", "-2.5", -2.5},
        ParseCase{"plusSign", "+3", 3.0}, ParseCase{"leadingPoint", ".5", 0.5},
        ParseCase{"trailingPoint", "5.", 5.0},
        ParseCase{"seventeenDigits", "0.12345678901234567", 0.12345678901234567},
        ParseCase{"empty", "", std::nullopt}, ParseCase{"onlyBlanks", "   ", std::nullopt},
        ParseCase{"onlyPoint", ".", std::nullopt}, ParseCase{"onlySign", "+", std::nullopt},
        ParseCase{"onlyMinus", "-", std::nullopt},
        ParseCase{"exponentWithoutDigits", "1e", std::nullopt},
        ParseCase{"exponentSignWithoutDigits", "1e+", std::nullopt},
        ParseCase{"exponentOnly", "e5", std::nullopt}, ParseCase{"infinity", "inf", std::nullopt},
        ParseCase{"notANumber", "nan", std::nullopt},
        ParseCase{"hexadecimal", "0x10", std::nullopt},
        ParseCase{"commaDecimal", "1,5", std::nullopt},
        ParseCase{"fortranExponent", "1d3", std::nullopt},
        ParseCase{"overflow", "1e999", std::nullopt},
        ParseCase{"negativeOverflow", "-1e999", std::nullopt},
        ParseCase{"trailingJunk", "12abc", std::nullopt},
        ParseCase{"innerBlank", "1 2", std::nullopt}, ParseCase{"doubleSign", "--1", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct IntegerCase {
    const char *text;
    std::optional<std::int16_t> value;
};

void PrintTo(const IntegerCase &c, std::ostream *os) {
    *os << '"' << c.text << '"';
}

class ToInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ToInteger, RoundsHalvesToEvenWithin16Bits) {
    EXPECT_EQ(toInteger(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ToInteger,
    ::testing::Values(IntegerCase{"2.5", 2}, IntegerCase{"3.5", 4}, IntegerCase{"-2.5", -2},
                      IntegerCase{"-3.5", -4}, IntegerCase{"0.5", 0}, IntegerCase{"1.5", 2},
                      IntegerCase{"2.6", 3}, IntegerCase{" 1e1 ", 10},
                      IntegerCase{"32767.4", 32767}, IntegerCase{"32767.5", std::nullopt},
                      IntegerCase{"-32768.5", -32768}, IntegerCase{"-32769", std::nullopt},
                      IntegerCase{"1e10", std::nullopt}, IntegerCase{"abc", std::nullopt},
                      IntegerCase{"", std::nullopt}),
    [](const auto &info) { return caseName(std::string("t_") + info.param.text); });

struct TextCase {
    const char *name;
    // Filled while the table is built, so the test body only compares.
    std::string produced;
    const char *expected;
};

void PrintTo(const TextCase &c, std::ostream *os) {
    *os << '"' << c.produced << '"';
}

class Text : public ::testing::TestWithParam<TextCase> {};

TEST_P(Text, IsWrittenExactly) {
    EXPECT_EQ(GetParam().produced, GetParam().expected);
}

// A single-precision time after adding 0.1 eight times, as the sweep does.
float accumulatedTenths(int count) {
    // The first tenth is already in t, so the loop starts at 1 and count 8 makes seven additions.
    // Narrowing to float after each addition is what lets the error build up; adding in double
    // throughout would lose the 0.8000001 that the table expects.
    float t = 0.1f;
    for (int i = 1; i < count; ++i)
        t = static_cast<float>(static_cast<double>(t) + 0.1);
    return t;
}

INSTANTIATE_TEST_SUITE_P(
    NumberText, Text,
    ::testing::Values(
        TextCase{"large", numberText(1e7), "10000000"},
        TextCase{"hundredth", numberText(0.01), "0.01"},
        TextCase{"flux", numberText(0.00125), "0.00125"}, TextCase{"half", numberText(2.5), "2.5"},
        TextCase{"whole", numberText(10.0), "10"}, TextCase{"negative", numberText(-2.5), "-2.5"},
        TextCase{"negativeZero", numberText(-0.0), "0"},
        TextCase{"fifteenDigits", numberText(123456789012345.0), "123456789012345"},
        TextCase{"sixteenDigitsTakesExponent", numberText(1e15), "1E+15"},
        TextCase{"roundedToFifteen", numberText(12345678901234567.0), "1.23456789012346E+16"},
        TextCase{"third", numberText(1.0 / 3), "0.333333333333333"},
        TextCase{"sumOfTenths", numberText(0.1 + 0.2), "0.3"},
        TextCase{"tenThousandth", numberText(0.0001), "0.0001"},
        TextCase{"smallTakesExponent", numberText(0.00001), "1E-05"},
        TextCase{"threeDigitExponent", numberText(1e-100), "1E-100"},
        TextCase{"sqrtOf1_33", numberText(std::sqrt(1.33)), "1.15325625946708"},
        TextCase{"singleTenth", numberText(0.1f), "0.1"},
        TextCase{"singleSevenDigits", numberText(3.14159265f), "3.141593"},
        TextCase{"singleLargeTakesExponent", numberText(1e7f), "1E+07"},
        TextCase{"singleEightTenths", numberText(accumulatedTenths(8)), "0.8000001"},
        TextCase{"singleNegativeZero", numberText(-0.0f), "0"},
        TextCase{"int16Min", numberText(std::int16_t{-32768}), "-32768"},
        TextCase{"int16Zero", numberText(std::int16_t{0}), "0"}),
    [](const auto &info) { return std::string(info.param.name); });

// Halves go away from zero here, unlike in toInteger: 2.5 is written "3" but converts to 2. A tie
// is judged on the stored binary value, so 9.995, which is held slightly too small, gives 9.99,
// while 1.125 is exact and gives 1.13. Text that isn't a number comes back unchanged, and text
// already in the pattern formats to itself.
INSTANTIATE_TEST_SUITE_P(
    FormatNumber, Text,
    ::testing::Values(
        TextCase{"wholeHalfUp", formatNumber(2.5, NumberPattern::Whole), "3"},
        TextCase{"wholeHalfNegative", formatNumber(-2.5, NumberPattern::Whole), "-3"},
        TextCase{"wholeBelowHalf", formatNumber(0.49, NumberPattern::Whole), "0"},
        TextCase{"wholeSmallNegative", formatNumber(-0.4, NumberPattern::Whole), "0"},
        TextCase{"wholeLarge", formatNumber(1e7, NumberPattern::Whole), "10000000"},
        TextCase{"wholeNoSeparators", formatNumber(1e20, NumberPattern::Whole),
                 "100000000000000000000"},
        TextCase{"exponentLarge", formatNumber(1e7, NumberPattern::Exponent), "1.00E+07"},
        TextCase{"exponentSmall", formatNumber(0.00125, NumberPattern::Exponent), "1.25E-03"},
        TextCase{"exponentZero", formatNumber(0.0, NumberPattern::Exponent), "0.00E+00"},
        TextCase{"exponentNegativeZero", formatNumber(-0.0, NumberPattern::Exponent), "0.00E+00"},
        TextCase{"exponentRounds", formatNumber(87.9645, NumberPattern::Exponent), "8.80E+01"},
        TextCase{"exponentCarry", formatNumber(9.9951, NumberPattern::Exponent), "1.00E+01"},
        TextCase{"exponentBelowTie", formatNumber(9.995, NumberPattern::Exponent), "9.99E+00"},
        TextCase{"exponentExactTieAway", formatNumber(1.125, NumberPattern::Exponent), "1.13E+00"},
        TextCase{"exponentNegativeTie", formatNumber(-1.125, NumberPattern::Exponent), "-1.13E+00"},
        TextCase{"exponentThreeDigits", formatNumber(1e-300, NumberPattern::Exponent), "1.00E-300"},
        TextCase{"textWhole", formatNumber(std::string_view(" 2.5 "), NumberPattern::Whole), "3"},
        TextCase{"textExponent", formatNumber(std::string_view("1e7"), NumberPattern::Exponent),
                 "1.00E+07"},
        TextCase{"textAlreadyFormatted",
                 formatNumber(std::string_view("8.80E+01"), NumberPattern::Exponent), "8.80E+01"},
        TextCase{"textResultOffset", formatNumber(std::string_view("  1"), NumberPattern::Whole),
                 "1"},
        TextCase{"textEmptyStays", formatNumber(std::string_view(""), NumberPattern::Whole), ""},
        TextCase{"textJunkStays", formatNumber(std::string_view("abc"), NumberPattern::Exponent),
                 "abc"}),
    [](const auto &info) { return std::string(info.param.name); });

// Padding never cuts: "1000" in a width of 3 stays whole. In dates the year keeps two digits, so
// 2005 is "05", but month and day get no leading zero.
INSTANTIATE_TEST_SUITE_P(
    AlignAndDate, Text,
    ::testing::Values(TextCase{"padded", alignRight("10", 3), " 10"},
                      TextCase{"exactWidth", alignRight("100", 3), "100"},
                      TextCase{"longerStaysWhole", alignRight("1000", 3), "1000"},
                      TextCase{"emptyPadded", alignRight("", 3), "   "},
                      TextCase{"eightWide", alignRight("1.00E+07", 8), "1.00E+07"},
                      TextCase{"dateExample", dateText({1999, 8, 18}), "99/8/18"},
                      TextCase{"dateLeadingZeroYear", dateText({2005, 1, 2}), "05/1/2"},
                      TextCase{"dateCentury", dateText({2000, 10, 1}), "00/10/1"},
                      TextCase{"dateTwoDigitMonthDay", dateText({2026, 12, 20}), "26/12/20"}),
    [](const auto &info) { return std::string(info.param.name); });

// The library's own fifteen-digit general format, "E" for "e".
std::string libraryText(double value) {
    // Catches negative zero too, which to_chars would write as "-0".
    if (value == 0)
        return "0";
    // Fifteen digits with sign, point, leading zeros and exponent stay well under 64 characters.
    // to_chars ignores the locale and writes no terminating null, so the text is built from the
    // end pointer.
    char buf[64];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string text(buf, end);
    for (char &c : text)
        if (c == 'e')
            c = 'E';
    return text;
}

// Every double the data files hold, converted as the library converts
// them: ties at the sixteenth digit, the edges of the fixed notation and of
// each power of ten, the neighbours of each, and random bit patterns.
TEST(NumberText, WritesFifteenDigitsAsTheLibraryDoes) {
    // The first two are exact ties at the sixteenth digit and must go to the even neighbour:
    // 100000000000000.5 to ...000 and 100000000000001.5 to ...002.
    std::vector<double> values = {100000000000000.5,
                                  100000000000001.5,
                                  0.5,
                                  1.5,
                                  2.5,
                                  1.0000000000000002,
                                  999999999999999.4,
                                  999999999999999.5,
                                  999999999999999.9,
                                  9.9999999999999995,
                                  0.99999999999999994,
                                  1e-8,
                                  1e-5,
                                  1e-4,
                                  9.99999999999999e-5,
                                  99999999999999.95,
                                  3.05450486986025,
                                  0.2792527,
                                  1234.5678901234565};
    // Steps just below and above each power of ten, where rounding may carry into a new digit, as
    // from 9.99... to 10. The range takes in both switches of notation, at 1e-4 and 1e15.
    for (int p = -9; p <= 16; ++p) {
        const double power = std::pow(10.0, p);
        values.push_back(power);
        values.push_back(std::nextafter(power, 0.0));
        values.push_back(std::nextafter(power, 1e300));
        values.push_back(power * 9.999999999999995);
        values.push_back(power * 5.0000000000000005);
    }
    std::mt19937_64 random(1998);
    for (int i = 0; i < 200000; ++i) {
        // Any bit pattern from 2^-30 to 2^52.
        const std::uint64_t exponent = 1023 - 30 + random() % 83;
        const std::uint64_t bits = (exponent << 52) | (random() & ((std::uint64_t{1} << 52) - 1));
        values.push_back(std::bit_cast<double>(bits));
    }
    // Halfway values with few binary digits, where rounding must go to even.
    for (int i = 0; i < 20000; ++i)
        values.push_back(
            std::ldexp(static_cast<double>(random() >> 11), -(static_cast<int>(random() % 40))));
    int wrong = 0;
    for (const double value : values)
        for (const double signedValue : {value, -value}) {
            const std::string expected = libraryText(signedValue);
            // wrong goes up only on a mismatch, and after ten reports the rest are just counted,
            // so a broad failure doesn't flood the output. The hexfloat form shows the exact
            // value.
            if (numberText(signedValue) != expected && ++wrong <= 10)
                ADD_FAILURE() << std::hexfloat << signedValue << std::defaultfloat << ": "
                              << numberText(signedValue) << " where the library writes "
                              << expected;
        }
    EXPECT_EQ(wrong, 0);
}

TEST(NumberText, ReadsBackToTheSameText) {
    // It is the text that must survive, not the value: 1.0 / 3 is written with fifteen digits and
    // reads back as a slightly different double. The largest double is the hard case, since plain
    // rounding to fifteen digits gives 1.79769313486232E+308, which is above the limit and would
    // overflow when read.
    for (double x : {1e7, 0.01, 0.00125, 1.0 / 3, 2.0 / 3e-8, -123.456, 1e300, 5e-324,
                     std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()}) {
        const std::string text = numberText(x);
        // Stops here on unreadable text, because toNumber would turn it into 0 and hide the cause.
        ASSERT_TRUE(isNumeric(text)) << text;
        EXPECT_EQ(numberText(toNumber(text)), text);
    }
}

} // namespace
} // namespace tarnwick
