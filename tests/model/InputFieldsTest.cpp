// The one table of the nine fields: every place that names a field's unit
// takes it from there, so the tooltip and --help agree.

#include "model/InputFields.h"
#include "model/RunLimits.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

// The name is used twice: findInputField looks the field up by it, and it ends the test's name, so
// it must be unique and hold only letters, digits or underscores.
struct UnitCase {
    InputField field;
    std::string name;
    std::string unit;
};

void PrintTo(const UnitCase &c, std::ostream *os) {
    *os << c.name;
}

class FieldUnits : public ::testing::TestWithParam<UnitCase> {};

TEST_P(FieldUnits, AgreeInTheTooltipAndTheOptionsHelp) {
    const UnitCase &c = GetParam();
    const InputFieldFacts *facts = findInputField(c.name);
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(facts->field, c.field);
    EXPECT_EQ(facts->unit, c.unit);
    const std::string tooltip = fieldTooltip(c.field);
    const std::string help = optionHelp(*facts);
    // savetheta and savetime have no unit. With an empty one the searches would be for "in " and a
    // closing ", ", which prove nothing about a unit, so both are skipped.
    if (!c.unit.empty()) {
        EXPECT_NE(tooltip.find("in " + c.unit), std::string::npos) << tooltip;
        EXPECT_TRUE(help.ends_with(", " + c.unit)) << help;
    }
    EXPECT_TRUE(tooltip.starts_with(facts->meaning));
    // Each limit must begin a line of its own in the tooltip, so the line break is part of the
    // search.
    for (const std::string &limit : fieldLimits(c.field))
        EXPECT_NE(tooltip.find("\n" + limit), std::string::npos) << tooltip;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldUnits,
    ::testing::Values(UnitCase{InputField::corralradius, "corralradius", "nm"},
                      UnitCase{InputField::diffcoef, "diffcoef", "nm^2/s"},
                      UnitCase{InputField::conc, "conc", "molecules/nm^2"},
                      UnitCase{InputField::refillflux, "refillflux", "molecules/(nm^2*s)"},
                      UnitCase{InputField::tinc, "tinc", "s"},
                      UnitCase{InputField::tmax, "tmax", "s"},
                      UnitCase{InputField::xtaldensity, "xtaldensity", "molecules/nm^2"},
                      UnitCase{InputField::savetheta, "savetheta", ""},
                      UnitCase{InputField::savetime, "savetime", ""}),
    [](const auto &info) { return info.param.name; });

TEST(FieldTable, IsInTheWindowsOrderAndKnowsNoOtherName) {
    // The enumerators must count up from 0 in table order, so that a field's value is also its
    // index in inputFields.
    for (std::size_t i = 0; i < inputFields.size(); ++i)
        EXPECT_EQ(static_cast<std::size_t>(inputFields[i].field), i);
    // The lookup must match whole names: radius is only the tail of corralradius.
    EXPECT_EQ(findInputField("radius"), nullptr);
    EXPECT_EQ(findInputField(""), nullptr);
}

} // namespace
} // namespace tarnwick
