/*
 * Turns a data file, or its contents in memory, into a whole table or into an error naming the
 * first line that is off. Each reader sets a LineSource before a parsing function, and read()
 * turns the LineFault that parsing may throw into the error. With CutFiles::accept, a file the
 * strict pass refuses may get a second pass over only the bytes before its cut; if that fails too,
 * the strict pass's error is what the caller sees. The notes at the end put an aborted or cut run
 * into words.
 */
#include "output/DataFileReader.h"

#include "common/Conversions.h"
#include "output/DataFileLayout.h"
#include "output/DataFileLines.h"
#include "output/ProfileIndex.h"
#include "output/ProfileSections.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace tarnwick {
namespace {

using namespace datafile;

// data is assigned only once readData has returned, so a fault halfway leaves it empty, with no
// partial table. Exceptions other than LineFault pass through to the caller.
template <class Data, class Read>
DataFileRead<Data> read(LineSource &source, const std::string &fileName, Read readData) {
    DataFileRead<Data> result;
    try {
        result.data = readData(source);
    } catch (const LineFault &fault) {
        result.error = {fileName, fault.line, fault.reason};
    }
    return result;
}

template <class Data, class Read>
DataFileRead<Data> readFile(const std::string &fileName, Read readData) {
    std::string reason;
    const DataFileHandle file = openForReading(fileName, reason);
    if (!file) {
        DataFileRead<Data> result;
        result.error = {fileName, 0, reason};
        return result;
    }
    // source keeps the bare pointer and does not close it; file must outlive the reading.
    LineSource source(file.get());
    return read<Data>(source, fileName, readData);
}

} // namespace

std::string DataFileError::message() const {
    std::string text = "\"" + fileName + "\"";
    if (line > 0)
        text += ", line " + std::to_string(line);
    return text + ": " + reason + ".";
}

DataFileRead<ProfileData> readProfileFile(const std::string &fileName, int threads, CutFiles cut) {
    DataFileRead<ProfileData> strict = readFile<ProfileData>(
        fileName, [threads](LineSource &in) { return readProfileSections(in, threads); });
    // The strict pass comes first even when cuts are accepted, so a complete file never gets a cut
    // note.
    if (strict.data || cut == CutFiles::refuse)
        return strict;
    // Cut short? The index finds where its last whole section ends.
    const ProfileIndex::Opened opened = ProfileIndex::open(fileName, {}, CutFiles::accept);
    // A file refused for some other reason than a cut has no cut in its summary and keeps the
    // strict error.
    if (!opened.index || !opened.index->summary().cut)
        return strict;
    const CutShort cutShort = *opened.index->summary().cut;
    std::string reason;
    const DataFileHandle file = openForReading(fileName, reason);
    if (!file)
        return strict;
    // The file is opened anew and read from its start, but only up to the end of the last whole
    // section: of 10000 bytes with 300 ignored, the first 9700.
    LineSource source(file.get(), opened.index->fileSize() - cutShort.ignoredBytes);
    DataFileRead<ProfileData> whole =
        read<ProfileData>(source, fileName, [threads](LineSource &in) {
            return readProfileSections(in, threads, true);
        });
    if (!whole.data)
        return strict;
    whole.data->cut = cutShort;
    return whole;
}

DataFileRead<AreaData> readAreaFile(const std::string &fileName, CutFiles cut) {
    DataFileRead<AreaData> strict =
        readFile<AreaData>(fileName, [](LineSource &in) { return LayoutReader(in).readArea(); });
    // A cut row is told by the opening words of the fault LineSource::next() throws. The two texts
    // must change together, or cut files would be refused even with CutFiles::accept.
    if (strict.data || cut == CutFiles::refuse ||
        !strict.error.reason.starts_with("expected the line to end with a line feed"))
        return strict;
    // A row cut short: the rows before it, up to the last line end.
    std::string reason;
    const DataFileHandle file = openForReading(fileName, reason);
    struct stat status {};
    if (!file || ::fstat(::fileno(file.get()), &status) != 0)
        return strict;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    // Only the end of the file is searched for the last line feed, at most 4 MiB, the same bound
    // LineSource sets on a line. A smaller file is taken whole.
    const std::uint64_t tail = std::min<std::uint64_t>(size, std::uint64_t{4} << 20);
    std::string last(tail, '\0');
    if (::fseeko(file.get(), static_cast<off_t>(size - tail), SEEK_SET) != 0 ||
        std::fread(last.data(), 1, tail, file.get()) != tail || last.rfind('\n') == last.npos)
        return strict;
    // The position in last is moved to one in the file, and the line feed itself counts as kept.
    // With size and tail 1000 and the last line feed at 949, whole is 950 and cutBytes becomes 50.
    const std::uint64_t whole = size - tail + last.rfind('\n') + 1;
    // The search left the position at the file's end, and LineSource reads on from wherever the
    // handle stands.
    std::rewind(file.get());
    LineSource source(file.get(), whole);
    // The variable read hides the function template of that name from its own declaration on,
    // hence the qualified call.
    DataFileRead<AreaData> read = tarnwick::read<AreaData>(
        source, fileName, [](LineSource &in) { return LayoutReader(in).readArea(); });
    // At least one row must be left, because cutNote takes the last saved time from times.back().
    if (!read.data || read.data->times.empty())
        return strict;
    read.data->cutBytes = size - whole;
    return read;
}

// Strict and on one thread: contents cut short are refused, as there is no second pass here.
DataFileRead<ProfileData> readProfileText(std::string_view contents, const std::string &fileName) {
    LineSource source(contents);
    return read<ProfileData>(source, fileName,
                             [](LineSource &in) { return readProfileSections(in, 1); });
}

DataFileRead<AreaData> readAreaText(std::string_view contents, const std::string &fileName) {
    LineSource source(contents);
    return read<AreaData>(source, fileName,
                          [](LineSource &in) { return LayoutReader(in).readArea(); });
}

std::optional<DataFileKind> dataFileKind(const std::string &fileName) {
    std::string reason;
    const DataFileHandle file = openForReading(fileName, reason);
    if (!file)
        return std::nullopt;
    try {
        LineSource source(file.get());
        std::optional<std::string_view> line;
        // After the loop line holds the twelfth line, still valid because next() is not called
        // again. A file with fewer lines has no kind, nor has one with a fault in these twelve,
        // whose LineFault is dropped below.
        for (int i = 0; i < 12; ++i)
            if (!(line = source.next()))
                return std::nullopt;
        if (line->starts_with("xoffset = "))
            return DataFileKind::profile;
        if (line->starts_with(areaColumnStart))
            return DataFileKind::area;
    } catch (const LineFault &) {
    }
    return std::nullopt;
}

std::string abortNote(const ProfileData &profile) {
    if (!profile.abortedOffset)
        return {};
    const int x = *profile.abortedOffset;
    std::string note = "The run was aborted during xoffset = " + std::to_string(x) + "; ";
    // For x = 0 the range below would read "0 to -1"; an abort during 3 gives "0 to 2".
    if (x == 0)
        return note + "the file holds no completed offset.";
    return note + "the file holds the completed offsets 0 to " + std::to_string(x - 1) + ".";
}

std::string cutNote(const ProfileData &profile) {
    if (!profile.cut)
        return {};
    // completeOffsets is a count from 0, so the last complete offset is one less: 5 of 8 reads "0
    // to 4 of the 8".
    const CutShort &c = *profile.cut;
    return "The file is cut short, as a run killed with its writer leaves it: it holds the "
           "complete offsets 0 to " +
           std::to_string(c.completeOffsets - 1) + " of the " + std::to_string(c.offsetCount) +
           ", and its last " + std::to_string(c.ignoredBytes) +
           " bytes, after the section of xoffset = " + std::to_string(c.completeOffsets - 1) +
           ", are left unread.";
}

std::string cutNote(const AreaData &area) {
    if (!area.cutBytes)
        return {};
    return "The AreaFile is cut short, as a run killed with its writer leaves it: it holds the "
           "rows up to " +
           numberText(area.times.back()) + " s, and its last " + std::to_string(*area.cutBytes) +
           " bytes, a row cut short, are left unread.";
}

} // namespace tarnwick
