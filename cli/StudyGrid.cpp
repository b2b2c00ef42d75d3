/*
 * Turns a sweep text into an axis of value texts, and numbers the runs of the grid that the axes
 * span. The parser yields either an axis or the reason there is none. A run is only an index: its
 * position on each axis is worked out when needed, and both its parameter texts and its folder
 * name come from those same positions, so the two agree.
 */
#include "cli/StudyGrid.h"

#include "common/Conversions.h"

#include <cmath>
#include <optional>
#include <unordered_set>
#include <utility>

namespace tarnwick::cli {
namespace {

// Runs a single range may hold; far more than a study can run.
constexpr double largestRange = 100000;

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::variant<GridAxis, std::string> parseSweep(const std::string &text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        return "--sweep \"" + text + "\": expected NAME=FROM:TO:STEP or NAME=a,b,c";
    GridAxis axis;
    const std::string name(trimmed(std::string_view(text).substr(0, equals)));
    axis.field = findInputField(name);
    if (axis.field == nullptr)
        return "--sweep \"" + text + "\": unknown parameter \"" + name + "\"";
    const std::string_view values = std::string_view(text).substr(equals + 1);

    // One colon anywhere chooses the range form, so a listed value cannot contain a colon.
    if (values.find(':') != std::string_view::npos) {
        std::vector<std::optional<double>> parts;
        std::size_t start = 0;
        for (;;) {
            const std::size_t colon = values.find(':', start);
            parts.push_back(parseNumber(values.substr(start, colon - start)));
            if (colon == std::string_view::npos)
                break;
            start = colon + 1;
        }
        if (parts.size() != 3 || !parts[0] || !parts[1] || !parts[2])
            return "--sweep \"" + text + "\": FROM:TO:STEP must be three numbers";
        const double from = *parts[0], to = *parts[1], step = *parts[2];
        const double steps = (to - from) / step;
        // The comparisons are negated so that NaN is refused too, as from 0/0 when FROM equals TO
        // and STEP is 0. A STEP of the wrong sign gives a negative count: 1:5:-1 gives -4.
        if (step == 0 || !(steps > -1e-9) || !(steps < largestRange))
            return "--sweep \"" + text +
                   "\": STEP must lead from FROM to TO in fewer than 100000 steps";
        // Values are FROM + k * STEP, not a running sum, so no error builds up;
        // numberText then gives 0.3 rather than 0.30000000000000004.
        const auto count = static_cast<std::size_t>(std::floor(steps + 1e-9)) + 1;
        // For 0:0.3:0.1 the division lands just under 3; the added 1e-9 lifts it over, so count is
        // 4 and 0.3 is kept.
        for (std::size_t k = 0; k < count; ++k)
            axis.values.push_back(numberText(from + static_cast<double>(k) * step));
    } else {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = values.find(',', start);
            axis.values.emplace_back(trimmed(values.substr(start, comma - start)));
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
    }
    // The views point into axis.values, which must not change while seen is in use. Values are
    // compared as text, so 1 and 1.0 count as two.
    std::unordered_set<std::string_view> seen;
    for (const std::string &value : axis.values) {
        if (value.empty())
            return "--sweep \"" + text + "\": an empty value";
        if (!seen.insert(value).second)
            return "--sweep \"" + text + "\": the value " + value + " comes twice";
    }
    return axis;
}

StudyGrid::StudyGrid(std::vector<GridAxis> axes) : axes_(std::move(axes)) {
    // Without axes size_ stays 1, the single run of an unswept study.
    for (const GridAxis &axis : axes_)
        size_ *= axis.values.size();
}

std::vector<std::size_t> StudyGrid::positions(std::size_t index) const {
    std::vector<std::size_t> at(axes_.size());
    for (std::size_t a = axes_.size(); a-- > 0;) {
        // With axes of 2 and 3 values, index 4 gives 4 % 3 = 1 on the last axis, then 4 / 3 = 1
        // and 1 % 2 = 1 on the first. Each axis needs at least one value, or this divides by zero.
        at[a] = index % axes_[a].values.size();
        index /= axes_[a].values.size();
    }
    return at;
}

FieldTexts StudyGrid::fields(std::size_t index, const FieldTexts &base) const {
    FieldTexts fields = base;
    const std::vector<std::size_t> at = positions(index);
    for (std::size_t a = 0; a < axes_.size(); ++a)
        fields.*axes_[a].field->text = axes_[a].values[at[a]];
    return fields;
}

std::string StudyGrid::runName(std::size_t index) const {
    if (axes_.empty())
        return "run";
    std::string name;
    const std::vector<std::size_t> at = positions(index);
    for (std::size_t a = 0; a < axes_.size(); ++a) {
        if (a > 0)
            name += '_';
        name += axes_[a].field->runFolderName;
        // A slash left in a value would split the run's folder into two levels.
        for (const char c : axes_[a].values[at[a]])
            name += (c == '/' || c == ' ' || c == '\t') ? '-' : c;
    }
    return name;
}

} // namespace tarnwick::cli
