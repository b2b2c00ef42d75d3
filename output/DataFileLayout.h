#pragma once

#include "model/InputFields.h"
#include "output/DataFileLines.h"
#include "output/DataFileReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::datafile {

// Reads the parts of a data file from its lines, each checked against the
// layout the writer makes: the header block, one section of ProfileFile, and
// the table of AreaFile. The first line that is off throws a LineFault.
class LayoutReader {
  public:
    explicit LayoutReader(LineSource &source) : in_(source) {}

    DataFileHeader readHeader();

    // One section from its "xoffset = " line to its closing " " line; the
    // "xoffset = " and " " lines alone when the run was aborted during it.
    // first and firstHeader: the section of xoffset 0 and its column header,
    // which every later one repeats; header receives this one's.
    std::optional<OffsetProfile> readSection(int x, const OffsetProfile *first,
                                             const std::string &firstHeader, std::string &header);

    AreaData readArea();

    // The lines of the next section, as they stand, up to the first line
    // holding one space from its third line on, or to the end of the file.
    // False at the end of the file.
    bool gatherSection(std::string &text);

  private:
    [[noreturn]] void fault(std::string reason) const;
    [[noreturn]] static void fault(std::uint64_t line, std::string reason);

    std::string_view require(const std::string &what);

    void expectExactly(std::string_view line, std::string_view expected,
                       std::string_view hint) const;

    std::string parameter(std::string_view prefix, std::string_view suffix);

    // A parameter's header line, as the data files write it.
    std::string headerParameter(InputField field);

    static bool isDate(std::string_view text);

    double number(std::size_t field, const char *what) const;

    void readProfileColumns(std::string_view line, OffsetProfile &section);

    void readProfileRows(OffsetProfile &section, const OffsetProfile *first);

    LineSource &in_;
    std::vector<std::string_view> fields_;
};

} // namespace tarnwick::datafile
