#include "output/DataFileReader.h"

#include "common/Conversions.h"
#include "output/ParallelSweep.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <thread>
#include <utility>

namespace tarnwick {
namespace {

// No line the writer makes comes near this: 32767 times of 16 characters.
constexpr std::size_t longestLine = std::size_t{4} << 20;
constexpr std::size_t chunkSize = std::size_t{1} << 20;

constexpr std::string_view profileColumnStart = "theta (Rad)\tradius (nm) t = ";
constexpr std::string_view areaColumnStart = "time (s)\tarea (nm^2) xoffset = ";

// Ends the reading at the first line that is off; caught once, in read().
struct LineFault {
    std::uint64_t line;
    std::string reason;
};

// The lines of a file or of a text in memory, without their line ends.
class LineSource {
public:
    // lineBefore: the number of the line before the text's first.
    explicit LineSource(std::string_view text, std::uint64_t lineBefore = 0)
        : rest_(text), lineNumber_(lineBefore)
    {
    }
    explicit LineSource(std::FILE* file) : file_(file), buffer_(chunkSize) {}

    std::uint64_t lineNumber() const { return lineNumber_; }

    // The next line as it stands, line end included, or nothing at the end
    // of the file; unchecked, for a reader that checks it later. Its last
    // line may lack its line feed.
    std::optional<std::string_view> nextRaw()
    {
        if (file_ != nullptr)
            refill();
        if (rest_.empty())
            return std::nullopt;
        ++lineNumber_;
        const std::size_t end = rest_.find('\n');
        const std::size_t length = end == std::string_view::npos ? rest_.size() : end + 1;
        const std::string_view line = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return line;
    }

    // The next line, or nothing at the end of the file.
    std::optional<std::string_view> next()
    {
        if (file_ != nullptr)
            refill();
        if (rest_.empty())
            return std::nullopt;
        ++lineNumber_;
        const std::size_t end = rest_.find('\n');
        if (end == std::string_view::npos)
            throw LineFault{lineNumber_, "expected the line to end with a line feed: the file is "
                                         "cut short in the middle of this line"};
        std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        checkText(line);
        return line;
    }

private:
    // Keeps at least one whole line in rest_ unless the file has ended.
    void refill()
    {
        if (rest_.find('\n') != std::string_view::npos || atEnd_)
            return;
        // Move what is left of the chunk to the front and read on behind it.
        const std::size_t kept = rest_.size();
        if (kept > 0)
            std::memmove(buffer_.data(), rest_.data(), kept);
        std::size_t filled = kept;
        for (;;) {
            if (filled == buffer_.size()) {
                if (buffer_.size() >= longestLine)
                    throw LineFault{lineNumber_ + 1,
                                    "expected a line of the data file, found more than " +
                                        std::to_string(longestLine) +
                                        " characters without a line end"};
                buffer_.resize(buffer_.size() * 2);
            }
            errno = 0;
            const std::size_t got =
                std::fread(buffer_.data() + filled, 1, buffer_.size() - filled, file_);
            const std::string_view fresh(buffer_.data() + filled, got);
            filled += got;
            if (got == 0) {
                if (std::ferror(file_))
                    throw LineFault{lineNumber_ + 1,
                                    std::string("the file could not be read further: ") +
                                        (errno != 0 ? std::strerror(errno) : "read error")};
                atEnd_ = true;
                break;
            }
            if (fresh.find('\n') != std::string_view::npos)
                break;
        }
        rest_ = std::string_view(buffer_.data(), filled);
    }

    // Tabs and printable ASCII only: anything else is no data file of ours.
    void checkText(std::string_view line) const
    {
        // One branch-free pass over the line; the byte is looked for only
        // when there is one.
        unsigned bad = 0;
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            bad |= static_cast<unsigned>((byte < 0x20) & (byte != '\t')) | (byte > 0x7e);
        }
        if (bad == 0)
            return;
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte < 0x20 && byte != '\t') || byte > 0x7e) {
                static constexpr char hex[] = "0123456789abcdef";
                const std::string code{'0', 'x', hex[byte >> 4], hex[byte & 15]};
                throw LineFault{lineNumber_, "expected text of tabs and printable characters, "
                                             "found the byte " +
                                                 code + " (a binary file?)"};
            }
        }
    }

    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    std::string_view rest_;
    std::uint64_t lineNumber_ = 0;
    bool atEnd_ = false;
};

// The line as the message quotes it: tabs shown, long lines shortened.
std::string quoted(std::string_view line)
{
    constexpr std::size_t shown = 48;
    std::string text = "\"";
    for (const char c : line.substr(0, shown)) {
        if (c == '\t')
            text += "<TAB>";
        else
            text += c;
    }
    text += line.size() > shown ? "...\"" : "\"";
    return text;
}

std::string found(std::string_view line) { return ", found " + quoted(line); }

std::string inQuotes(std::string_view text) { return quoted(text); }

// The fields of a line between its tabs.
void splitFields(std::string_view line, std::vector<std::string_view>& fields)
{
    fields.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number as numberText writes it: digits, a point, an exponent, a leading
// minus; no blanks, no plus sign in front, nothing from_chars reads besides
// ("inf", "nan"), and finite.
std::optional<double> fieldNumber(std::string_view field)
{
    const std::size_t sign = !field.empty() && field.front() == '-' ? 1 : 0;
    if (field.size() <= sign || !(isDigit(field[sign]) || field[sign] == '.'))
        return std::nullopt;
    double value = 0;
    const char* end = field.data() + field.size();
    const auto [ptr, ec] = std::from_chars(field.data(), end, value);
    if (ec != std::errc{} || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

class Reader {
public:
    explicit Reader(LineSource& source) : in_(source) {}

    DataFileHeader readHeader()
    {
        DataFileHeader h;
        expectExactly(require("the header line \"Tarnwick Version 2.0\""), "Tarnwick Version 2.0",
                      " (this is not a Tarnwick data file)");
        expectExactly(require("the header line \"May 1998\""), "May 1998", "");
        h.date = std::string(require("the date of the run"));
        if (!isDate(h.date))
            fault("expected the date of the run as year/month/day, such as 99/8/18" + found(h.date));
        h.corralradius = parameter("Corral Radius: ", " nm");
        h.diffcoef = parameter("Diffusion Coefficient: ", " nm/s");
        h.conc = parameter("Initial Concentration: ", " molecules/nm");
        h.refillflux = parameter("Refill Flux: ", " molecules/s");
        h.tmax = parameter("Time Allowed: ", " s");
        h.tinc = parameter("Time Increment: ", " s");
        h.xtaldensity = parameter("Crystal Density: ", " molecules/nm");
        expectExactly(require("the line holding one space that ends the header"), " ", "");

        const double radius = *parseNumber(h.corralradius);
        if (!(radius >= 1 && radius < 32768))
            throw LineFault{4, "expected a corral radius from 1 nm to below 32768 nm, found " +
                                   h.corralradius + " nm"};
        h.offsetCount = static_cast<int>(std::floor(radius));
        return h;
    }

    // The sections are gathered here, line by line, and read on up to
    // `threads` threads; the first fault in the file's order is the one
    // reported, as if they had been read one after the other.
    ProfileData readProfile(int threads);

    // One section from its "xoffset = " line to its closing " " line; the
    // "xoffset = " and " " lines alone when the run was aborted during it.
    // first and firstHeader: the section of xoffset 0 and its column header,
    // which every later one repeats; header receives this one's.
    std::optional<OffsetProfile> readSection(int x, const OffsetProfile* first,
                                             const std::string& firstHeader, std::string& header)
    {
        std::optional<std::string_view> line = in_.next();
        if (!line)
            fault(in_.lineNumber() + 1, "expected \"xoffset = " + std::to_string(x) + "\"");
        const std::string xoffsetLine = "xoffset = " + std::to_string(x);
        if (x == 0 && line->starts_with(areaColumnStart))
            fault("expected \"xoffset = 0\"" + found(*line) + " (this is an AreaFile)");
        expectExactly(*line, xoffsetLine, "");
        expectExactly(require("the line holding one space after \"" + xoffsetLine + "\""), " ",
                      "");
        line = in_.next();
        if (!line)
            return std::nullopt; // the run stopped during this offset
        OffsetProfile section;
        section.xoffset = x;
        readProfileColumns(*line, section);
        if (first != nullptr && *line != firstHeader)
            fault("expected the same times as the column header of xoffset = 0" + found(*line));
        header = std::string(*line);
        readProfileRows(section, first);
        return section;
    }

    AreaData readArea()
    {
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
        if (fields_.size() != static_cast<std::size_t>(offsets) + 1)
            fault("expected " + std::to_string(offsets + 1) +
                  " fields: the time, then one for each offset of a corral radius of " +
                  data.header.corralradius + " nm; found " + std::to_string(fields_.size()));
        for (int x = 0; x < offsets; ++x) {
            const std::string expected =
                x == 0 ? "area (nm^2) xoffset = 0" : std::to_string(x);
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
            if (!data.times.empty() && !(time > data.times.back()))
                fault("expected a time later than the row before, found " +
                      std::string(fields_[0]));
            data.times.push_back(time);
            for (std::size_t f = 1; f < fields_.size(); ++f)
                data.area.push_back(number(f, "an area in nm^2"));
        }
        return data;
    }

private:
    [[noreturn]] void fault(std::string reason) const
    {
        throw LineFault{in_.lineNumber(), std::move(reason)};
    }
    [[noreturn]] static void fault(std::uint64_t line, std::string reason)
    {
        throw LineFault{line, std::move(reason)};
    }

    // The lines of the next section, as they stand, up to the first line
    // holding one space from its third line on, or to the end of the file.
    // False at the end of the file.
    bool gatherSection(std::string& text)
    {
        std::size_t lines = 0;
        while (const std::optional<std::string_view> line = in_.nextRaw()) {
            text.append(*line);
            if (++lines >= 3 && (*line == " \n" || *line == " \r\n"))
                break;
        }
        return lines > 0;
    }

    std::string_view require(const std::string& what)
    {
        const std::optional<std::string_view> line = in_.next();
        if (!line) {
            if (in_.lineNumber() == 0)
                throw LineFault{1, "the file is empty; expected " + what};
            throw LineFault{in_.lineNumber() + 1, "expected " + what + ": the file ends here"};
        }
        return *line;
    }

    void expectExactly(std::string_view line, std::string_view expected, std::string_view hint) const
    {
        if (line != expected)
            fault("expected " + inQuotes(expected) + found(line) + std::string(hint));
    }

    std::string parameter(std::string_view prefix, std::string_view suffix)
    {
        const std::string what = inQuotes(std::string(prefix) + "..." + std::string(suffix));
        const std::string_view line = require("the header line " + what);
        if (!line.starts_with(prefix) || !line.ends_with(suffix) ||
            line.size() < prefix.size() + suffix.size())
            fault("expected the header line " + what + found(line));
        const std::string_view text =
            line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
        if (!fieldNumber(text))
            fault("expected a number after " + inQuotes(prefix) + found(text));
        return std::string(text);
    }

    static bool isDate(std::string_view text)
    {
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
            if (i > 0 && part.front() == '0')
                return false;
            if (i == 0 && part.size() != 2)
                return false;
            parts.push_back(std::stoi(std::string(part)));
            start = end + 1;
        }
        return parts[1] >= 1 && parts[1] <= 12 && parts[2] >= 1 && parts[2] <= 31;
    }

    double number(std::size_t field, const char* what) const
    {
        const std::optional<double> value = fieldNumber(fields_[field]);
        if (!value)
            fault("field " + std::to_string(field + 1) + ": expected " + what + found(fields_[field]));
        return *value;
    }

    void readProfileColumns(std::string_view line, OffsetProfile& section)
    {
        if (!line.starts_with(profileColumnStart))
            fault("expected the column header \"theta (Rad)<TAB>radius (nm) t = ...\"" +
                  found(line));
        splitFields(line.substr(profileColumnStart.size()), fields_);
        for (std::size_t f = 0; f < fields_.size(); ++f) {
            const std::optional<double> time = fieldNumber(fields_[f]);
            if (!time)
                fault("field " + std::to_string(f + 2) + ": expected a time in s" +
                      found(fields_[f]));
            if (!section.times.empty() && !(*time > section.times.back()))
                fault("field " + std::to_string(f + 2) +
                      ": expected a time later than the one before" + found(fields_[f]));
            section.times.push_back(*time);
        }
    }

    void readProfileRows(OffsetProfile& section, const OffsetProfile* first)
    {
        const std::size_t fullRow = section.times.size() + 1;
        section.rowStart.push_back(0);
        section.radius.reserve(first != nullptr ? first->radius.size() : 0);
        for (;;) {
            const std::string_view line =
                require("a direction row or the line holding one space that ends the section "
                        "of xoffset = " + std::to_string(section.xoffset));
            if (line == " ")
                break;
            const std::size_t row = section.theta.size();
            if (row == 180)
                fault("expected the line holding one space after 180 direction rows" +
                      found(line));
            splitFields(line, fields_);
            // A row is as wide as the column header, or holds the first
            // time's radius only.
            if (fields_.size() != fullRow && fields_.size() != 2)
                fault("expected " + std::to_string(fullRow) +
                      " fields as in the column header (or 2), found " +
                      std::to_string(fields_.size()));
            const double theta = number(0, "a direction in rad");
            if (!section.theta.empty() && !(theta > section.theta.back()))
                fault("field 1: expected a direction beyond the row before" + found(fields_[0]));
            if (first != nullptr &&
                (row >= first->rowCount() || theta != first->theta[row] ||
                 fields_.size() - 1 != first->radiusCount(row)))
                fault("expected the directions of the section of xoffset = 0, row " +
                      std::to_string(row + 1) + ", with as many fields" + found(line));
            section.theta.push_back(theta);
            // A direction stops growing at half its wall distance: most of a
            // long row repeats its last radius, text for text.
            double radius = number(1, "a radius in nm");
            section.radius.push_back(radius);
            for (std::size_t f = 2; f < fields_.size(); ++f) {
                if (fields_[f] != fields_[f - 1])
                    radius = number(f, "a radius in nm");
                section.radius.push_back(radius);
            }
            section.rowStart.push_back(section.radius.size());
        }
        if (first != nullptr && section.rowCount() != first->rowCount())
            fault("expected " + std::to_string(first->rowCount()) +
                  " direction rows as in the section of xoffset = 0, found " +
                  std::to_string(section.rowCount()) + " before this line");
    }

    LineSource& in_;
    std::vector<std::string_view> fields_;
};

// A section's lines, to be read on a thread of its own.
struct SectionRead {
    int xoffset = 0;
    std::uint64_t lineBefore = 0; // the line before the section's first
    std::string text;
    std::optional<OffsetProfile> section;
    std::string columnHeader;
    std::optional<LineFault> fault;
    std::thread thread;

    void read(const OffsetProfile* first, const std::string& firstHeader)
    {
        try {
            LineSource source(text, lineBefore);
            Reader reader(source);
            section = reader.readSection(xoffset, first, firstHeader, columnHeader);
        } catch (const LineFault& f) {
            fault = f;
        } catch (const std::bad_alloc&) {
            fault = LineFault{lineBefore + 1, "there is not enough memory to read this section"};
        }
        text = std::string(); // its memory is no longer needed
    }
};

// The sections under way, taken into the data in the file's order.
class SectionReads {
public:
    SectionReads(ProfileData& data, int threads) : data_(data), threads_(std::max(1, threads)) {}
    ~SectionReads()
    {
        for (const std::unique_ptr<SectionRead>& job : running_)
            job->thread.join();
    }
    SectionReads(const SectionReads&) = delete;
    SectionReads& operator=(const SectionReads&) = delete;

    void readNow(SectionRead& job)
    {
        job.read(first(), firstHeader_);
        take(job);
    }

    void start(std::unique_ptr<SectionRead> job)
    {
        if (threads_ == 1) {
            readNow(*job);
            return;
        }
        while (static_cast<int>(running_.size()) >= threads_ && !stopped_)
            takeOldest();
        if (stopped_)
            return;
        SectionRead* j = job.get();
        const OffsetProfile* firstSection = first();
        const std::string* firstHeader = &firstHeader_;
        j->thread = std::thread([j, firstSection, firstHeader] { j->read(firstSection, *firstHeader); });
        running_.push_back(std::move(job));
    }

    // Whether a section has ended the reading: a fault, or the aborted end.
    bool stopped() const { return stopped_; }

    // Waits for every section under way; throws the first fault.
    void finish()
    {
        while (!running_.empty())
            takeOldest();
        if (fault_) {
            const LineFault f = std::move(*fault_);
            fault_.reset();
            throw f;
        }
    }

private:
    const OffsetProfile* first() const
    {
        return data_.sections.empty() ? nullptr : &data_.sections.front();
    }

    void takeOldest()
    {
        std::unique_ptr<SectionRead> job = std::move(running_.front());
        running_.pop_front();
        job->thread.join();
        take(*job);
    }

    void take(SectionRead& job)
    {
        if (stopped_)
            return; // after a fault or the aborted end, nothing counts
        if (job.fault) {
            fault_ = std::move(job.fault);
            stopped_ = true;
        } else if (job.section) {
            if (data_.sections.empty())
                firstHeader_ = std::move(job.columnHeader);
            data_.sections.push_back(std::move(*job.section));
        } else {
            data_.abortedOffset = job.xoffset;
            stopped_ = true;
        }
    }

    ProfileData& data_;
    int threads_;
    std::deque<std::unique_ptr<SectionRead>> running_;
    std::optional<LineFault> fault_;
    std::string firstHeader_; // the column header of xoffset 0
    bool stopped_ = false;
};

ProfileData Reader::readProfile(int threads)
{
    ProfileData data;
    data.header = readHeader();
    const int offsets = data.header.offsetCount;
    data.sections.reserve(static_cast<std::size_t>(offsets)); // sections[0] stays put
    SectionReads reads(data, threads);
    try {
        for (int x = 0;; ++x) {
            auto job = std::make_unique<SectionRead>();
            job->xoffset = x;
            job->lineBefore = in_.lineNumber();
            if (!gatherSection(job->text)) {
                reads.finish(); // the last section read may be the aborted one
                if (x == offsets || data.abortedOffset)
                    break;
                throw LineFault{in_.lineNumber() + 1,
                                "expected the section of xoffset = " + std::to_string(x) +
                                    ": a corral radius of " + data.header.corralradius +
                                    " nm gives " + std::to_string(offsets) +
                                    " offsets, and the file ends after " + std::to_string(x) +
                                    " of them"};
            }
            if (x == offsets) {
                LineSource extra(job->text, job->lineBefore);
                const std::string_view line = *extra.next();
                fault(extra.lineNumber(),
                      "expected the end of the file after the section of the last offset, "
                      "xoffset = " + std::to_string(offsets - 1) + found(line));
            }
            // Every later section is checked against the first.
            if (x == 0)
                reads.readNow(*job);
            else
                reads.start(std::move(job));
            if (reads.stopped())
                break;
        }
    } catch (const LineFault&) {
        reads.finish(); // a fault in an earlier section comes first
        throw;
    }
    reads.finish();
    return data;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

template <class Data, class Read>
DataFileRead<Data> read(LineSource& source, const std::string& fileName, Read readData)
{
    DataFileRead<Data> result;
    try {
        Reader reader(source);
        result.data = readData(reader);
    } catch (const LineFault& fault) {
        result.error = {fileName, fault.line, fault.reason};
    }
    return result;
}

template <class Data, class Read>
DataFileRead<Data> readFile(const std::string& fileName, Read readData)
{
    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file) {
        DataFileRead<Data> result;
        result.error = {fileName, 0,
                        std::string("the file cannot be opened: ") +
                            (errno != 0 ? std::strerror(errno) : "the system gave no reason")};
        return result;
    }
    LineSource source(file.get());
    return read<Data>(source, fileName, readData);
}

} // namespace

std::string DataFileError::message() const
{
    std::string text = "\"" + fileName + "\"";
    if (line > 0)
        text += ", line " + std::to_string(line);
    return text + ": " + reason + ".";
}

DataFileRead<ProfileData> readProfileFile(const std::string& fileName)
{
    return readFile<ProfileData>(fileName, [](Reader& r) { return r.readProfile(sweepThreads()); });
}

DataFileRead<AreaData> readAreaFile(const std::string& fileName)
{
    return readFile<AreaData>(fileName, [](Reader& r) { return r.readArea(); });
}

DataFileRead<ProfileData> readProfileText(std::string_view contents, const std::string& fileName)
{
    LineSource source(contents);
    return read<ProfileData>(source, fileName, [](Reader& r) { return r.readProfile(1); });
}

DataFileRead<AreaData> readAreaText(std::string_view contents, const std::string& fileName)
{
    LineSource source(contents);
    return read<AreaData>(source, fileName, [](Reader& r) { return r.readArea(); });
}

std::optional<DataFileKind> dataFileKind(const std::string& fileName)
{
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file)
        return std::nullopt;
    try {
        LineSource source(file.get());
        std::optional<std::string_view> line;
        for (int i = 0; i < 12; ++i)
            if (!(line = source.next()))
                return std::nullopt;
        if (line->starts_with("xoffset = "))
            return DataFileKind::profile;
        if (line->starts_with(areaColumnStart))
            return DataFileKind::area;
    } catch (const LineFault&) {
    }
    return std::nullopt;
}

std::string abortNote(const ProfileData& profile)
{
    if (!profile.abortedOffset)
        return {};
    const int x = *profile.abortedOffset;
    std::string note = "The run was aborted during xoffset = " + std::to_string(x) + "; ";
    if (x == 0)
        return note + "the file holds no completed offset.";
    return note + "the file holds the completed offsets 0 to " + std::to_string(x - 1) + ".";
}

} // namespace tarnwick
