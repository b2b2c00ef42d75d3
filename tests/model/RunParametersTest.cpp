/*
 * Checks how nine typed texts become the numbers a run uses, and which texts are refused. A case
 * starts from defaults(), replaces one or more texts and sends them either through
 * normalisedFields and readRunParameters, by way of taken(), or to checkRunLimits. taken() does
 * not ask the limits check, so its texts must be in range already. A refusal carries a field and a
 * message, which are compared with fieldLabel and fieldLimits to keep the wording the same in each
 * place.
 */
#include "model/RunParameters.h"
#include "model/RunLimits.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>

namespace tarnwick {
namespace {

// The texts go in by position: corralradius, diffcoef, conc, refillflux, tinc, tmax, xtaldensity,
// savetheta, savetime. They pass the limits check and make 300 / 30 = 10 steps and 10 offsets.
FieldTexts defaults() {
    return {"10", "10000000", "0.01", "0.00125", "30", "300", "3", "1", "1"};
}

RunParameters taken(FieldTexts f) {
    return readRunParameters(normalisedFields(std::move(f)));
}

struct DerivedCase {
    const char *name;
    const char *corralradius;
    const char *tinc;
    const char *tmax;
    int stepCount;
    int offsetCount;
};

void PrintTo(const DerivedCase &c, std::ostream *os) {
    *os << c.name;
}

class DerivedConstants : public ::testing::TestWithParam<DerivedCase> {};

TEST_P(DerivedConstants, FollowFromRadiusAndTimes) {
    const DerivedCase &c = GetParam();
    FieldTexts f = defaults();
    f.corralradius = c.corralradius;
    f.tinc = c.tinc;
    f.tmax = c.tmax;
    const RunParameters p = taken(f);
    // tmax / tinc goes to the nearest whole number, a half to the even one: 75 / 30 = 2.5 gives 2,
    // 105 / 30 = 3.5 gives 4, and 310 / 30 = 10.33 gives 10, so that the last step ends at 300.
    EXPECT_EQ(p.stepCount, c.stepCount);
    // The fraction of the radius is dropped, not rounded: 10.7 gives 10 offsets and 1.99 gives
    // one, xoffset 0.
    EXPECT_EQ(p.offsetCount, c.offsetCount);
    // Compared without a tolerance, so the product must be formed with this very constant.
    EXPECT_EQ(p.corralArea, p.corralradius * p.corralradius * 3.14159265359);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DerivedConstants,
    ::testing::Values(DerivedCase{"defaults", "10", "30", "300", 10, 10},
                      DerivedCase{"halfRoundsDownToEven", "10", "30", "75", 2, 10},
                      DerivedCase{"halfRoundsUpToEven", "10", "30", "105", 4, 10},
                      DerivedCase{"lastStepShortOfTmax", "10", "30", "310", 10, 10},
                      DerivedCase{"thirdsRound", "10", "30", "100", 3, 10},
                      DerivedCase{"fractionalRadius", "10.7", "30", "300", 10, 10},
                      DerivedCase{"singleOffset", "1.99", "30", "300", 10, 1},
                      DerivedCase{"radiusInExponentForm", "1e1", "30", "300", 10, 10}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RunParameters, DefaultsGiveTheKnownConstants) {
    const RunParameters p = taken(defaults());
    EXPECT_EQ(p.corralArea, 100 * 3.14159265359);
    std::array<char, 32> buf{};
    // to_chars without a precision writes the shortest text that reads back as the same double, so
    // the comparison fixes every bit of sectorAngle. It adds no terminating zero, hence the string
    // built from two ends.
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), p.sectorAngle);
    EXPECT_EQ(std::string(buf.data(), end), "0.017453292519944444");
    EXPECT_EQ(p.conc, 0.01);
    EXPECT_EQ(p.saveTheta, 1);
    EXPECT_EQ(p.saveTime, 1);
}

TEST(RunParameters, SavethetaKeepsBothRoundedAndTypedValues) {
    FieldTexts f = defaults();
    f.savetheta = "2.5";
    // Halves go to the even number, so 2.5 gives 2 and 3.5 below gives 4, while savethetaValue
    // keeps the fraction.
    EXPECT_EQ(taken(f).saveTheta, 2);
    EXPECT_EQ(taken(f).savethetaValue, 2.5);
    f.savetheta = "3.5";
    EXPECT_EQ(taken(f).saveTheta, 4);
}

TEST(RunParameters, NormalisesSixFieldsAndKeepsTheirTexts) {
    FieldTexts f = defaults();
    f.corralradius = "1e1";
    f.diffcoef = "1E7";
    f.conc = "1e-2";
    f.refillflux = " 0.00125 ";
    f.tinc = "0.12345678901234567";
    f.tmax = "2.50";
    f.savetheta = " 1 ";
    const FieldTexts n = normalisedFields(f);
    EXPECT_EQ(n.corralradius, "10");
    EXPECT_EQ(n.diffcoef, "10000000");
    // conc and savetheta come through as typed, exponent and spaces included, while the other
    // texts changed here are rewritten as plain decimals.
    EXPECT_EQ(n.conc, "1e-2");
    EXPECT_EQ(n.refillflux, "0.00125");
    // The 17 typed digits are rounded to 15: the ending 34567 becomes 346.
    EXPECT_EQ(n.tinc, "0.123456789012346");
    EXPECT_EQ(n.tmax, "2.5");
    EXPECT_EQ(n.savetheta, " 1 ");

    const RunParameters p = readRunParameters(n);
    EXPECT_EQ(p.corralradiusText, "10");
    EXPECT_EQ(p.tinc, 0.123456789012346); // runs with the 15-digit value
    f.conc = "0.12345678901234567";
    EXPECT_EQ(taken(f).conc, 0.12345678901234567); // conc keeps every digit typed
}

struct LimitCase {
    const char *name;
    InputField field; // the field whose text is replaced
    const char *text;
    bool accepted;
    bool notNumeric;
};

void PrintTo(const LimitCase &c, std::ostream *os) {
    *os << c.name;
}

// Gives the text itself, not a copy, so a test can assign to it; the reference is good only as
// long as f lives.
std::string &textOf(FieldTexts &f, InputField field) {
    switch (field) {
    case InputField::corralradius:
        return f.corralradius;
    case InputField::diffcoef:
        return f.diffcoef;
    case InputField::conc:
        return f.conc;
    case InputField::refillflux:
        return f.refillflux;
    case InputField::tinc:
        return f.tinc;
    case InputField::tmax:
        return f.tmax;
    case InputField::xtaldensity:
        return f.xtaldensity;
    case InputField::savetheta:
        return f.savetheta;
    case InputField::savetime:
        return f.savetime;
    }
    // Reached only by a value that is none of the enumerators; it keeps every path returning a
    // reference.
    return f.conc;
}

class RunLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(RunLimits, RefuseWhatTheModelCannotRun) {
    const LimitCase &c = GetParam();
    FieldTexts f = defaults();
    textOf(f, c.field) = c.text;
    const std::optional<LimitBreach> breach = checkRunLimits(f);
    ASSERT_EQ(!breach.has_value(), c.accepted) << (breach ? breach->message : "accepted");
    if (breach) {
        EXPECT_EQ(breach->notNumeric, c.notNumeric);
        EXPECT_EQ(breach->message.rfind(fieldLabel(breach->field), 0), 0u) << breach->message;
        // The refusal names the field that was changed, or, for the step
        // count, the maximum time.
        if (c.field != InputField::tinc || c.notNumeric || std::string(c.text) == "0") {
            // A tinc of 1000 is numeric and not 0, so it is not held to this: 300 / 1000 = 0.3
            // rounds to no step, and that refusal may name tmax.
            EXPECT_EQ(breach->field, c.field);
        }
    }
}

// Many cases sit on either side of a limit. 983010 / 30 = 32767 steps is the largest signed 16-bit
// number, 983040 / 30 = 32768 is refused, and 14 / 30 = 0.47 rounds to no step. Radius 16384.9 has
// 16383 as its last xoffset, whose double 32766 still fits; 16385 has 16384, doubled 32768. 1e39
// is larger than any finite float. A minus sign alone is no reason to refuse diffcoef or
// savetheta, but it is for xtaldensity.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunLimits,
    ::testing::Values(
        LimitCase{"defaults", InputField::conc, "0.01", true, false},
        LimitCase{"concNotNumeric", InputField::conc, "abc", false, true},
        LimitCase{"emptySavetime", InputField::savetime, "", false, true},
        LimitCase{"radiusOne", InputField::corralradius, "1", true, false},
        LimitCase{"radiusBelowOne", InputField::corralradius, "0.99", false, false},
        LimitCase{"radiusNegative", InputField::corralradius, "-5", false, false},
        LimitCase{"radiusLargestOffset", InputField::corralradius, "16384.9", true, false},
        LimitCase{"radiusOffsetDoubleOverflows", InputField::corralradius, "16385", false, false},
        LimitCase{"tincZero", InputField::tinc, "0", false, false},
        LimitCase{"diffusionLargest", InputField::diffcoef, "-1e50", true, false},
        LimitCase{"diffusionBeyondAnySurface", InputField::diffcoef, "1.1e50", false, false},
        LimitCase{"concentrationBeyondAnySurface", InputField::conc, "-1e300", false, false},
        LimitCase{"fluxBeyondAnySurface", InputField::refillflux, "1e308", false, false},
        LimitCase{"tincBeyondSinglePrecision", InputField::tinc, "1e39", false, false},
        LimitCase{"tmaxBeyondSinglePrecision", InputField::tmax, "-1e39", false, false},
        LimitCase{"tincMakesNoStep", InputField::tinc, "1000", false, false},
        LimitCase{"tmaxMakesNoStep", InputField::tmax, "14", false, false},
        LimitCase{"tmaxHalfStepRoundsToOne", InputField::tmax, "45", true, false},
        LimitCase{"tmaxLargestStepCount", InputField::tmax, "983010", true, false},
        LimitCase{"tmaxTooManySteps", InputField::tmax, "983040", false, false},
        LimitCase{"tmaxNegative", InputField::tmax, "-300", false, false},
        LimitCase{"densityZero", InputField::xtaldensity, "0", false, false},
        LimitCase{"densityNegative", InputField::xtaldensity, "-3", false, false},
        LimitCase{"densityTiny", InputField::xtaldensity, "1e-300", true, false},
        LimitCase{"savethetaZero", InputField::savetheta, "0", false, false},
        LimitCase{"savethetaRoundsToZero", InputField::savetheta, "0.5", false, false},
        LimitCase{"savethetaNegative", InputField::savetheta, "-1", true, false},
        LimitCase{"savethetaBeyond16Bits", InputField::savetheta, "40000", false, false},
        LimitCase{"savetimeZero", InputField::savetime, "0", false, false},
        LimitCase{"savetimeFraction", InputField::savetime, "2.5", true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The limits a field's tooltip lists are the sentences its refusals start with.
struct FieldLimitCase {
    const char *name;
    InputField field; // the field whose text is replaced
    const char *text;
    std::size_t limit; // which of fieldLimits(field) the refusal gives
};

void PrintTo(const FieldLimitCase &c, std::ostream *os) {
    *os << c.name;
}

class FieldLimits : public ::testing::TestWithParam<FieldLimitCase> {};

TEST_P(FieldLimits, AreTheSentencesOfTheRefusals) {
    const FieldLimitCase &c = GetParam();
    FieldTexts f = defaults();
    textOf(f, c.field) = c.text;
    const std::optional<LimitBreach> breach = checkRunLimits(f);
    ASSERT_TRUE(breach.has_value());
    // Taken from the field the refusal names, not from c.field, because a failing step count may
    // be put down to tmax.
    const std::vector<std::string> limits = fieldLimits(breach->field);
    ASSERT_LT(c.limit, limits.size());
    const std::string &limit = limits[c.limit];
    // The extra character must be a space, so the limit has to be the whole opening sentence, with
    // more text after it. substr stops at the end of a short message, which then fails the
    // comparison.
    EXPECT_EQ(breach->message.substr(0, limit.size() + 1), limit + " ") << breach->message;
    EXPECT_GT(breach->message.size(), limit.size() + 1); // followed by what to type
}

// tinc and tmax are tried twice, since their lists hold a range at index 0 and another limit at
// index 1: a tinc of 0, and a tmax that makes 32768 steps.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldLimits,
    ::testing::Values(FieldLimitCase{"radius", InputField::corralradius, "0.5", 0},
                      FieldLimitCase{"diffusion", InputField::diffcoef, "1e51", 0},
                      FieldLimitCase{"concentration", InputField::conc, "-1e51", 0},
                      FieldLimitCase{"flux", InputField::refillflux, "1e51", 0},
                      FieldLimitCase{"tincRange", InputField::tinc, "1e39", 0},
                      FieldLimitCase{"tincZero", InputField::tinc, "0", 1},
                      FieldLimitCase{"tmaxRange", InputField::tmax, "1e39", 0},
                      FieldLimitCase{"stepCount", InputField::tmax, "983040", 1},
                      FieldLimitCase{"density", InputField::xtaldensity, "0", 0},
                      FieldLimitCase{"savetheta", InputField::savetheta, "0", 0},
                      FieldLimitCase{"savetime", InputField::savetime, "0", 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FieldLimits, EveryFieldHasOneOrMoreSentences) {
    // The fields are listed by hand, so a new one must be added here to be tested.
    for (InputField field :
         {InputField::corralradius, InputField::diffcoef, InputField::conc, InputField::refillflux,
          InputField::tinc, InputField::tmax, InputField::xtaldensity, InputField::savetheta,
          InputField::savetime}) {
        const std::vector<std::string> limits = fieldLimits(field);
        ASSERT_FALSE(limits.empty()) << fieldLabel(field);
        for (const std::string &limit : limits)
            EXPECT_TRUE(limit.ends_with(".") && limit.find(" must ") != std::string::npos) << limit;
    }
}

} // namespace
} // namespace tarnwick
