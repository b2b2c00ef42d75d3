/*
 * Reads the text of a data file line by line into a header, the profile sections of single offsets
 * or the table of areas, and throws a LineFault with line number and reason at the first departure
 * from the layout. A profile is read with readHeader and then readSection for offset 0, whose
 * result and column header the later sections are checked against; readArea reads its own header.
 * The methods share the line source in_, which moves forward with each line taken, and fields_,
 * which every split overwrites, so a row must be used up before the next one is split.
 */
#include "output/DataFileLayout.h"

#include "common/Conversions.h"
#include "model/InputFields.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarnwick::datafile {
namespace {

// Every time is a multiple of the time increment, so the first one's sign
// tells which way they run: a negative increment counts down.
bool followsInTime(const std::vector<double> &times, double time) {
    // The comparison is strict, so a repeated time is refused. With times -30 and -60, the front
    // is negative and -90 follows, while -60 or -30 does not.
    if (times.empty())
        return true;
    return times.front() < 0 ? time < times.back() : time > times.back();
}

} // namespace

// The order of the calls is the order of the eleven header lines, since each call takes the next
// line. Parameters stay as typed text; only the radius is turned into a number here, to get the
// offset count.
DataFileHeader LayoutReader::readHeader() {
    DataFileHeader h;
    expectExactly(require("the header line \"Tarnwick Version 2.0\""), "Tarnwick Version 2.0",
                  " (this is not a Tarnwick data file)");
    expectExactly(require("the header line \"May 1998\""), "May 1998", "");
    h.date = std::string(require("the date of the run"));
    if (!isDate(h.date))
        fault("expected the date of the run as year/month/day, such as 99/8/18" + found(h.date));
    h.corralradius = headerParameter(InputField::corralradius);
    h.diffcoef = headerParameter(InputField::diffcoef);
    h.conc = headerParameter(InputField::conc);
    h.refillflux = headerParameter(InputField::refillflux);
    h.tmax = headerParameter(InputField::tmax);
    h.tinc = headerParameter(InputField::tinc);
    h.xtaldensity = headerParameter(InputField::xtaldensity);
    expectExactly(require("the line holding one space that ends the header"), " ", "");

    const double radius = *parseNumber(h.corralradius);
    if (!(radius >= 1 && radius < 32768))
        throw LineFault{4, "expected a corral radius from 1 nm to below 32768 nm, found " +
                               h.corralradius + " nm"};
    // A radius of 10.7 nm gives 10 offsets, numbered 0 to 9; the range above keeps the count from
    // 1 to 32767.
    h.offsetCount = static_cast<int>(std::floor(radius));
    return h;
}

// Takes one section, from its xoffset line to its closing line. A file that ends right after the
// two opening lines gives nullopt, while one that ends before the xoffset line or among the rows
// is a fault. For the first section, first is null and firstHeader is not looked at.
std::optional<OffsetProfile> LayoutReader::readSection(int x, const OffsetProfile *first,
                                                       const std::string &firstHeader,
                                                       std::string &header) {
    std::optional<std::string_view> line = in_.next();
    if (!line)
        fault(in_.lineNumber() + 1, "expected \"xoffset = " + std::to_string(x) + "\"");
    const std::string xoffsetLine = "xoffset = " + std::to_string(x);
    if (x == 0 && line->starts_with(areaColumnStart))
        fault("expected \"xoffset = 0\"" + found(*line) + " (this is an AreaFile)");
    expectExactly(*line, xoffsetLine, "");
    expectExactly(require("the line holding one space after \"" + xoffsetLine + "\""), " ", "");
    line = in_.next();
    if (!line)
        return std::nullopt; // the run stopped during this offset
    OffsetProfile section;
    section.xoffset = x;
    readProfileColumns(*line, section);
    // Compared as text, so the same times written differently are refused. The columns were parsed
    // before this, so a malformed header gets its more exact message first.
    if (first != nullptr && *line != firstHeader)
        fault("expected the same times as the column header of xoffset = 0" + found(*line));
    header = std::string(*line);
    readProfileRows(section, first);
    return section;
}

// The areas go into one flat array, row after row: with 10 offsets, the area of offset 3 in the
// third row is at index 2 * 10 + 3 = 23. The table may end after any whole row, even before the
// first.
AreaData LayoutReader::readArea() {
    AreaData data;
    data.header = readHeader();
    const std::string_view columns = require("the column header of offsets");
    if (!columns.starts_with(areaColumnStart)) {
        fault("expected the column header \"time (s)<TAB>area (nm^2) xoffset = 0...\"" +
              found(columns) +
              (columns.starts_with("xoffset = ") ? " (this is a ProfileFile)" : ""));
    }
    splitFields(columns, fields_);
    const int offsets = data.header.offsetCount;
    // One column per offset plus the time: a radius of 10 nm needs 11 fields.
    if (fields_.size() != static_cast<std::size_t>(offsets) + 1)
        fault("expected " + std::to_string(offsets + 1) +
              " fields: the time, then one for each offset of a corral radius of " +
              data.header.corralradius + " nm; found " + std::to_string(fields_.size()));
    for (int x = 0; x < offsets; ++x) {
        // Only the first area column carries the caption; the following ones hold the bare offset
        // number, so offset 1 stands in field 3 as "1".
        const std::string expected = x == 0 ? "area (nm^2) xoffset = 0" : std::to_string(x);
        if (fields_[static_cast<std::size_t>(x) + 1] != expected)
            fault("expected the offset " + inQuotes(expected) + " in field " +
                  std::to_string(x + 2) + found(fields_[static_cast<std::size_t>(x) + 1]));
        data.xoffsets.push_back(x);
    }
    while (const std::optional<std::string_view> line = in_.next()) {
        splitFields(*line, fields_);
        if (fields_.size() != data.xoffsets.size() + 1)
            fault("expected " + std::to_string(data.xoffsets.size() + 1) +
                  " fields, the time and the area of every offset; found " +
                  std::to_string(fields_.size()));
        const double time = number(0, "a time in s");
        if (!followsInTime(data.times, time))
            fault("expected a time later than the row before, found " + std::string(fields_[0]));
        data.times.push_back(time);
        for (std::size_t f = 1; f < fields_.size(); ++f)
            data.area.push_back(number(f, "an area in nm^2"));
    }
    return data;
}

// Appends one section's raw lines, endings included, to what text already holds, without checking
// them. Returns false only when no line was left; a section cut short by the end of the file still
// gives true.
bool LayoutReader::gatherSection(std::string &text) {
    std::size_t lines = 0;
    while (const std::optional<std::string_view> line = in_.nextRaw()) {
        text.append(*line);
        // The second line of a section is also a single space, so the closing line is looked for
        // from the third line on. Without the count, the text would stop right after the xoffset
        // line.
        if (++lines >= 3 && (*line == " \n" || *line == " \r\n"))
            break;
    }
    return lines > 0;
}

// Blames the line read last, so it must be called before in_ moves on.
void LayoutReader::fault(std::string reason) const {
    throw LineFault{in_.lineNumber(), std::move(reason)};
}

void LayoutReader::fault(std::uint64_t line, std::string reason) {
    faultAt(line, std::move(reason));
}

std::string_view LayoutReader::require(const std::string &what) {
    const std::optional<std::string_view> line = in_.next();
    if (!line) {
        if (in_.lineNumber() == 0)
            throw LineFault{1, "the file is empty; expected " + what};
        throw LineFault{in_.lineNumber() + 1, "expected " + what + ": the file ends here"};
    }
    return *line;
}

void LayoutReader::expectExactly(std::string_view line, std::string_view expected,
                                 std::string_view hint) const {
    if (line != expected)
        fault("expected " + inQuotes(expected) + found(line) + std::string(hint));
}

std::string LayoutReader::parameter(std::string_view prefix, std::string_view suffix) {
    const std::string what = inQuotes(std::string(prefix) + "..." + std::string(suffix));
    const std::string_view line = require("the header line " + what);
    // The length test keeps prefix and suffix from sharing characters: "abc" starts with "ab" and
    // ends with "bc" but is shorter than the two together. Without it, the unsigned length below
    // would wrap around.
    if (!line.starts_with(prefix) || !line.ends_with(suffix) ||
        line.size() < prefix.size() + suffix.size())
        fault("expected the header line " + what + found(line));
    const std::string_view text =
        line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    if (!fieldNumber(text))
        fault("expected a number after " + inQuotes(prefix) + found(text));
    return std::string(text);
}

std::string LayoutReader::headerParameter(InputField field) {
    const InputFieldFacts &facts = factsOf(field);
    return parameter(facts.headerLabel, facts.headerUnit);
}

// Cuts the text at the first two slashes and lets the third part run to the end, so a further
// slash fails the digit test. "99/8/18" gives 99, 8 and 18. Since each part is one or two digits,
// std::stoi cannot throw.
bool LayoutReader::isDate(std::string_view text) {
    // Two-digit year, month and day without leading zeros.
    std::vector<int> parts;
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = i < 2 ? text.find('/', start) : text.size();
        if (end == std::string_view::npos)
            return false;
        const std::string_view part = text.substr(start, end - start);
        if (part.empty() || part.size() > 2 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        // Only month and day are barred from a leading zero: "05/8/1" passes, "99/08/1" does not.
        if (i > 0 && part.front() == '0')
            return false;
        if (i == 0 && part.size() != 2)
            return false;
        parts.push_back(std::stoi(std::string(part)));
        start = end + 1;
    }
    return parts[1] >= 1 && parts[1] <= 12 && parts[2] >= 1 && parts[2] <= 31;
}

// The index counts from 0 and the message from 1. There is no bounds check, so callers compare the
// number of fields first.
double LayoutReader::number(std::size_t field, const char *what) const {
    const std::optional<double> value = fieldNumber(fields_[field]);
    if (!value)
        fault("field " + std::to_string(field + 1) + ": expected " + what + found(fields_[field]));
    return *value;
}

// Fills section.times from the column header. The caption is cut off before splitting, so the
// first time is at index 0 although it stands in field 2 of the line, hence f + 2 in the messages.
void LayoutReader::readProfileColumns(std::string_view line, OffsetProfile &section) {
    if (!line.starts_with(profileColumnStart))
        fault("expected the column header \"theta (Rad)<TAB>radius (nm) t = ...\"" + found(line));
    splitFields(line.substr(profileColumnStart.size()), fields_);
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        const std::optional<double> time = fieldNumber(fields_[f]);
        if (!time)
            fault("field " + std::to_string(f + 2) + ": expected a time in s" + found(fields_[f]));
        if (!followsInTime(section.times, *time))
            fault("field " + std::to_string(f + 2) + ": expected a time later than the one before" +
                  found(fields_[f]));
        section.times.push_back(*time);
    }
}

// Rows may differ in length, so the radii lie in one array and rowStart marks the bounds: it
// begins with 0 and gains the end of each row. Rows of 10 radii and then 1 give 0, 10, 11, and row
// r runs from rowStart[r] up to rowStart[r + 1].
void LayoutReader::readProfileRows(OffsetProfile &section, const OffsetProfile *first) {
    const std::size_t fullRow = section.times.size() + 1;
    section.rowStart.push_back(0);
    // Later sections must match the first in shape, so its size is exactly the room needed.
    section.radius.reserve(first != nullptr ? first->radius.size() : 0);
    for (;;) {
        const std::string_view line =
            require("a direction row or the line holding one space that ends the section "
                    "of xoffset = " +
                    std::to_string(section.xoffset));
        if (line == " ")
            break;
        const std::size_t row = section.theta.size();
        // Tested after the closing line, so a section of 180 rows can still end normally and only
        // a further row is a fault.
        if (row == 180)
            fault("expected the line holding one space after 180 direction rows" + found(line));
        splitFields(line, fields_);
        // A row is as wide as the column header, or holds the first
        // time's radius only.
        if (fields_.size() != fullRow && fields_.size() != 2)
            fault("expected " + std::to_string(fullRow) +
                  " fields as in the column header (or 2), found " +
                  std::to_string(fields_.size()));
        const double theta = number(0, "a direction in rad");
        // The negation makes a NaN direction a fault as well as a repeated or smaller one.
        if (!section.theta.empty() && !(theta > section.theta.back()))
            fault("field 1: expected a direction beyond the row before" + found(fields_[0]));
        // The row count is tested first, which keeps the look-ups in first within its rows.
        // Directions are compared exactly, without tolerance.
        if (first != nullptr && (row >= first->rowCount() || theta != first->theta[row] ||
                                 fields_.size() - 1 != first->radiusCount(row)))
            fault("expected the directions of the section of xoffset = 0, row " +
                  std::to_string(row + 1) + ", with as many fields" + found(line));
        section.theta.push_back(theta);
        // A direction stops growing at half its wall distance: most of a
        // long row repeats its last radius, text for text.
        double radius = number(1, "a radius in nm");
        section.radius.push_back(radius);
        for (std::size_t f = 2; f < fields_.size(); ++f) {
            // A field equal to its neighbour keeps the radius already parsed, which saves the
            // conversion: in "2.5, 3, 3, 3" only 2.5 and the first 3 are converted.
            if (fields_[f] != fields_[f - 1])
                radius = number(f, "a radius in nm");
            section.radius.push_back(radius);
        }
        section.rowStart.push_back(section.radius.size());
    }
    // Surplus rows were refused inside the loop, so this catches a section that closes too early.
    if (first != nullptr && section.rowCount() != first->rowCount())
        fault("expected " + std::to_string(first->rowCount()) +
              " direction rows as in the section of xoffset = 0, found " +
              std::to_string(section.rowCount()) + " before this line");
}

} // namespace tarnwick::datafile
