#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Reads back the two data files exactly as RunDataFiles writes them, line by
// line without holding the file in memory, into plain tables of numbers.
// Lines may end with CR LF, as written, or with LF alone, as after a copy
// through a tool that rewrote the line ends. Every line is checked against
// the layout the writer makes; the first one that is off ends the reading
// with a DataFileError, so a table is either whole and right or not given.

// The header block both files begin with. The seven parameters are kept as
// the texts the file prints, so a run can be repeated from them as typed.
struct DataFileHeader {
    std::string date;         // "yy/m/d", as written
    std::string corralradius; // nm
    std::string diffcoef;     // nm^2/s
    std::string conc;         // molecules/nm^2
    std::string refillflux;   // molecules/(nm^2*s)
    std::string tmax;         // s
    std::string tinc;         // s
    std::string xtaldensity;  // molecules/nm^2
    int offsetCount = 0;      // whole nm offsets the corral radius gives
};

// One offset of ProfileFile: the aggregate radius by direction (rows) and
// time (columns).
struct OffsetProfile {
    int xoffset = 0;           // nm
    std::vector<double> times; // s, the column header
    std::vector<double> theta; // rad, one per written direction, ascending
    // The radii row after row; a row holds a radius for every time, or, for
    // a direction whose row was written but not grown (a thinning interval
    // that is not a whole number), for the first time only.
    std::vector<double> radius;        // nm
    std::vector<std::size_t> rowStart; // where each row begins in radius; one more at the end

    std::size_t rowCount() const { return theta.size(); }
    std::size_t radiusCount(std::size_t row) const { return rowStart[row + 1] - rowStart[row]; }
    // The radius of a row at a column of times; the row must hold it.
    double radiusAt(std::size_t row, std::size_t timeIndex) const {
        return radius[rowStart[row] + timeIndex];
    }
};

// A ProfileFile that ends without its run's end, as a kill of the program
// and its writer together leaves it: the whole sections before the cut are
// read, and what follows them (a section begun, a line cut short) is not.
struct CutShort {
    std::uint64_t ignoredBytes = 0; // after the last complete section
    int completeOffsets = 0;        // xoffset 0 to this less one
    int offsetCount = 0;            // as the corral radius gives
};

// Whether a reader takes a cut ProfileFile (with a note) or refuses it.
enum class CutFiles { refuse, accept };

struct ProfileData {
    DataFileHeader header;
    std::vector<OffsetProfile> sections; // the completed offsets, ascending from 0
    // Set when the run was aborted: the file ends with the first two lines of
    // this offset's section, which holds no table.
    std::optional<int> abortedOffset;
    // Set when the file was cut short and read with CutFiles::accept.
    std::optional<CutShort> cut;
};

// AreaFile: the total aggregate area by saved time (rows) and offset (columns).
struct AreaData {
    DataFileHeader header;
    std::vector<int> xoffsets; // nm, 0, 1, ... as the column header counts them
    std::vector<double> times; // s, one per row
    std::vector<double> area;  // nm^2, row after row, xoffsets.size() per row
    // Set when the file ended in a row cut short, left unread (its bytes),
    // and was read with CutFiles::accept.
    std::optional<std::uint64_t> cutBytes;

    double areaAt(std::size_t timeIndex, std::size_t offsetIndex) const {
        return area[timeIndex * xoffsets.size() + offsetIndex];
    }
};

// Why a file could not be read: the file, the line (from 1; 0 when the file
// could not be opened at all) and what the line should have held.
struct DataFileError {
    std::string fileName;
    std::uint64_t line = 0;
    std::string reason;

    // "profile.dat", line 14: ...
    std::string message() const;
};

template <class Data> struct DataFileRead {
    std::optional<Data> data;
    DataFileError error; // when data is empty
};

// A named pipe, socket, device or folder is refused without waiting on it.
// ProfileFile's sections are read on up to `threads` threads.
DataFileRead<ProfileData> readProfileFile(const std::string &fileName, int threads,
                                          CutFiles cut = CutFiles::refuse);
DataFileRead<AreaData> readAreaFile(const std::string &fileName, CutFiles cut = CutFiles::refuse);

// The same readers over a file's contents in memory; fileName only names it
// in the messages.
DataFileRead<ProfileData> readProfileText(std::string_view contents, const std::string &fileName);
DataFileRead<AreaData> readAreaText(std::string_view contents, const std::string &fileName);

enum class DataFileKind { profile, area };

// Which of the two files a file is, told by its twelfth line; empty for a
// file that is neither (read it as either to learn why).
std::optional<DataFileKind> dataFileKind(const std::string &fileName);

// A sentence for the user when the run of the file was aborted, else empty.
std::string abortNote(const ProfileData &profile);
// The same when the file was cut short: how many bytes were left unread
// and which offset was complete last.
std::string cutNote(const ProfileData &profile);
std::string cutNote(const AreaData &area);

} // namespace tarnwick
