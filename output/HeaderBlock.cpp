#include "output/HeaderBlock.h"

#include "common/Conversions.h"

#include <array>
#include <cctype>

namespace tarnwick {
namespace {

// The member pointer says which parameter receives the text between prefix and suffix, so one loop
// body serves all seven lines.
struct ValueLine {
    int line;
    const char *prefix;
    const char *suffix;
    std::string HeaderParameters::*value;
};

// Entries are looked up by position, as line - 4, so they must stay in line order without gaps.
constexpr std::array<ValueLine, 7> valueLines{{
    {4, "Corral Radius: ", " nm", &HeaderParameters::corralradius},
    {5, "Diffusion Coefficient: ", " nm/s", &HeaderParameters::diffcoef},
    {6, "Initial Concentration: ", " molecules/nm", &HeaderParameters::conc},
    {7, "Refill Flux: ", " molecules/s", &HeaderParameters::refillflux},
    {8, "Time Allowed: ", " s", &HeaderParameters::tmax},
    {9, "Time Increment: ", " s", &HeaderParameters::tinc},
    {10, "Crystal Density: ", " molecules/nm", &HeaderParameters::xtaldensity},
}};

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// yy/m/d: two-digit year, then month and day of one or two digits.
bool isDateText(std::string_view text) {
    // Counts the digits of each part: 99/8/18 gives 2, 1 and 2.
    std::array<std::size_t, 3> lengths{};
    std::size_t part = 0;
    for (const char c : text) {
        if (c == '/') {
            // A third slash is refused here, before part could index past the array.
            if (++part == lengths.size())
                return false;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            ++lengths[part];
        } else {
            return false;
        }
    }
    return part == 2 && lengths[0] == 2 && lengths[1] >= 1 && lengths[1] <= 2 && lengths[2] >= 1 &&
           lengths[2] <= 2;
}

} // namespace

std::variant<HeaderParameters, HeaderBlockProblem> readHeaderBlock(std::string_view text) {
    HeaderParameters parameters;
    std::size_t start = 0;
    for (int line = 1; line <= 11; ++line) {
        const std::size_t end = text.find("\r\n", start);
        // If start has reached the end of the text, no further line exists; otherwise there is a
        // line, but its CR LF is missing.
        if (end == std::string_view::npos)
            return HeaderBlockProblem{line, start == text.size()
                                                ? "the file ends before its header block does"
                                                : "the line does not end with CR LF"};
        const std::string_view content = text.substr(start, end - start);
        start = end + 2;
        // The search stops at the first CR LF pair, so a line ending in CR CR LF leaves one CR in
        // content and is caught here.
        if (content.find_first_of("\r\n") != std::string_view::npos)
            return HeaderBlockProblem{line, "the line holds a lone CR or LF"};

        if (line == 1 && content != "Tarnwick Version 2.0")
            return HeaderBlockProblem{line, "expected \"Tarnwick Version 2.0\", found " +
                                                quoted(content)};
        if (line == 2 && content != "May 1998")
            return HeaderBlockProblem{line, "expected \"May 1998\", found " + quoted(content)};
        if (line == 3 && !isDateText(content))
            return HeaderBlockProblem{line,
                                      "expected a date such as 99/8/18, found " + quoted(content)};
        if (line == 11 && content != " ")
            return HeaderBlockProblem{line, "expected a line holding one space, found " +
                                                quoted(content)};
        if (line < 4 || line > 10)
            continue;

        const ValueLine &v = valueLines[static_cast<std::size_t>(line - 4)];
        const std::string_view prefix = v.prefix;
        const std::string_view suffix = v.suffix;
        // The length test must come first, since prefix and suffix could share a character. "Time
        // Allowed: s" starts with the 14-character prefix and ends with the 2-character suffix,
        // yet has only 15 characters; without the test the length of value would wrap below zero.
        if (content.size() < prefix.size() + suffix.size() ||
            content.substr(0, prefix.size()) != prefix ||
            content.substr(content.size() - suffix.size()) != suffix)
            return HeaderBlockProblem{line, "expected \"" + std::string(prefix) + "<number>" +
                                                std::string(suffix) + "\", found " +
                                                quoted(content)};
        const std::string_view value =
            content.substr(prefix.size(), content.size() - prefix.size() - suffix.size());
        if (!isNumeric(value))
            return HeaderBlockProblem{line, quoted(value) + " is not a number"};
        // The text is stored as it stands, not converted, so the digits typed for the run are
        // kept.
        parameters.*v.value = std::string(value);
    }
    return parameters;
}

} // namespace tarnwick
