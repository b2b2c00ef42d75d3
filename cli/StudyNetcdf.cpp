/*
 * Writes a study's summary table as a NetCDF file with one dimension per swept parameter. Axes and
 * fixed parameters come from the manifest, the results from the summary text. Each result variable
 * starts filled with NaN, and each usable row then sets its run's place, so runs without a number
 * stay NaN. The outcome is a text: empty on success, otherwise the reason.
 */
#include "cli/StudyNetcdf.h"

#include "common/Conversions.h"
#include "dataset/NetcdfFile.h"
#include "model/InputFields.h"
#include "model/StartUpFields.h"
#include "output/ResultFields.h"

#include <charconv>
#include <limits>
#include <string_view>

namespace tarnwick::cli {
namespace {

// The summary's columns of the four numbers, after index, run and the nine.
constexpr std::size_t firstNumberColumn = 2 + inputFields.size();

// Empty cells are kept, so a column's number holds for every row: three tabs always give four
// cells. The views point into row, which must outlive them.
std::vector<std::string_view> columns(std::string_view row) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        const std::size_t tab = row.find('\t', start);
        out.push_back(row.substr(start, tab - start));
        if (tab == std::string_view::npos)
            return out;
        start = tab + 1;
    }
}

// The long name and the unit of a swept field; "1" for a count.
std::pair<std::string, std::string> nameAndUnit(const InputFieldFacts &f) {
    const std::string_view unit = f.unit;
    return {f.quantity, unit.empty() ? std::string("1") : std::string(unit)};
}

std::string textOf(const nlohmann::ordered_json &value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

} // namespace

std::string writeSummaryNetcdf(const std::string &path, const std::string &summary,
                               const nlohmann::ordered_json &identity, const std::string &history) {
    const nlohmann::ordered_json none;
    const nlohmann::ordered_json &grid = identity.contains("grid") ? identity["grid"] : none;
    const nlohmann::ordered_json &fixed =
        identity.contains("parameters") ? identity["parameters"] : none;
    if (!grid.is_array() || !fixed.is_object())
        return path + ": the study's manifest names no grid";

    // The numbers the runs took: the texts as a run normalises them.
    FieldTexts base = startUpFields();
    GridTable table;
    for (const auto &[name, value] : fixed.items())
        if (const InputFieldFacts *f = findInputField(name)) {
            // The base collects all the fixed parameters before the axes are read, since each
            // swept value is normalised together with them. Names that are no input field are
            // skipped.
            base.*f->text = textOf(value);
            table.parameters.emplace_back(name, toNumber(normalisedFields(base).*f->text));
        }
    std::size_t points = 1;
    for (const nlohmann::ordered_json &axis : grid) {
        const InputFieldFacts *f = findInputField(axis.value("parameter", ""));
        if (f == nullptr || !axis.contains("values") || !axis["values"].is_array())
            return path + ": the study's manifest names no grid";
        GridTable::Axis out;
        out.name = f->name;
        std::tie(out.longName, out.units) = nameAndUnit(*f);
        for (const nlohmann::ordered_json &value : axis["values"]) {
            // Each value is set on a fresh copy, so one axis leaves no trace in the next.
            FieldTexts fields = base;
            fields.*f->text = textOf(value);
            out.values.push_back(toNumber(normalisedFields(fields).*f->text));
        }
        // The product is the number of runs and the length of each variable. A run's index serves
        // directly as its place there, with the last axis varying fastest.
        points *= out.values.size();
        table.axes.push_back(std::move(out));
    }
    for (const ResultFieldFacts &c : resultFields)
        table.variables.push_back(
            {c.columnName, c.units, c.longName,
             std::vector<double>(points, std::numeric_limits<double>::quiet_NaN())});

    std::string_view rest = summary;
    // If there is no line end, npos + 1 wraps to 0 and nothing is removed.
    rest.remove_prefix(std::min(rest.size(), rest.find('\n') + 1)); // the header
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::vector<std::string_view> cells = columns(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        std::size_t index = 0;
        // A row is skipped if it is too short, does not start with a number, or has an index
        // outside the grid, which would write past the variables' ends.
        if (cells.size() < firstNumberColumn + 4 ||
            std::from_chars(cells[0].data(), cells[0].data() + cells[0].size(), index).ec !=
                std::errc() ||
            index >= points)
            continue;
        for (std::size_t v = 0; v < 4; ++v) {
            // The four number columns fill the first four variables, so resultFields must list
            // them in the summary's order.
            const std::string_view cell = cells[firstNumberColumn + v];
            double number = 0;
            const auto parsed = std::from_chars(cell.data(), cell.data() + cell.size(), number);
            // The whole cell must be a number; an empty cell or one with trailing text leaves NaN.
            if (!cell.empty() && parsed.ec == std::errc() &&
                parsed.ptr == cell.data() + cell.size())
                table.variables[v].values[index] = number;
        }
    }
    table.title = std::string(runTitle) + ": a parameter study";
    table.history = history;
    try {
        // A fault is turned into the returned text, so the caller can report it and still write
        // its manifest.
        writeGridNetcdf(path, table);
    } catch (const NetcdfFault &fault) {
        return fault.what();
    }
    return {};
}

} // namespace tarnwick::cli
