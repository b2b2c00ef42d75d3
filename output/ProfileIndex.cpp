#include "output/ProfileIndex.h"

#include "output/DataFileLines.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <sys/types.h>

namespace tarnwick {
namespace {

constexpr std::uint64_t headerLines = 11;
// The whole-file reader gives up on a line this long without a line end.
constexpr std::uint64_t longestLine = std::uint64_t{4} << 20;
constexpr std::size_t chunkSize = std::size_t{1} << 20;

// The line as the reader's messages quote it: tabs shown, long lines shortened.
std::string quotedLine(std::string_view line) {
    constexpr std::size_t shown = 48;
    std::string text = "\"";
    for (const char c : line.substr(0, shown))
        text += c == '\t' ? std::string("<TAB>") : std::string(1, c);
    text += line.size() > shown ? "...\"" : "\"";
    return text;
}

// The offsets a header's corral radius gives, as the reader counts them; 0
// when its line cannot be read (the reader then says why).
int offsetsOf(std::string_view header) {
    constexpr std::string_view prefix = "Corral Radius: ";
    const std::size_t at = header.find(prefix);
    if (at == std::string_view::npos)
        return 0;
    const char *first = header.data() + at + prefix.size();
    double radius = 0;
    const auto [ptr, ec] = std::from_chars(first, header.data() + header.size(), radius);
    if (ec != std::errc{} || !(radius >= 1 && radius < 32768))
        return 0;
    return static_cast<int>(std::floor(radius));
}

// Opened as the whole-file reader opens it: a file put in its place since,
// a named pipe say, is refused rather than waited on.
bool readBytes(const std::string &fileName, std::uint64_t begin, std::uint64_t size,
               std::string &out) {
    std::string reason;
    const datafile::DataFileHandle file = datafile::openForReading(fileName, reason);
    if (!file || ::fseeko(file.get(), static_cast<off_t>(begin), SEEK_SET) != 0)
        return false;
    const std::size_t at = out.size();
    out.resize(at + size);
    const std::size_t got = std::fread(out.data() + at, 1, size, file.get());
    out.resize(at + got);
    return got == size;
}

// The section's first line read as section `as`: "xoffset = x" becomes
// "xoffset = as", its line end kept; any other line is kept as it stands,
// for the reader to fault. False for a line that reads "xoffset = as"
// itself, which the reader would take.
bool appendRelabelled(std::string &text, std::string_view section, std::size_t x, std::size_t as) {
    const std::size_t end = section.find('\n');
    std::string_view line = section.substr(0, end == std::string_view::npos ? section.size() : end);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const std::string label = "xoffset = " + std::to_string(as);
    if (line == "xoffset = " + std::to_string(x)) {
        text += label;
        text += section.substr(line.size());
        return true;
    }
    if (line == label)
        return false;
    text += section;
    return true;
}

// A reason about section `as` of the text read, told of xoffset x; the quoted
// line after ", found" stays as the file has it.
std::string renamed(std::string reason, std::size_t as, std::size_t x) {
    const std::string from = "xoffset = " + std::to_string(as);
    const std::string to = "xoffset = " + std::to_string(x);
    std::size_t limit = reason.find(", found \"");
    if (limit == std::string::npos)
        limit = reason.size();
    for (std::size_t at = reason.find(from); at != std::string::npos && at < limit;
         at = reason.find(from, at + to.size())) {
        const std::size_t after = at + from.size();
        if (after < reason.size() && reason[after] >= '0' && reason[after] <= '9')
            continue;
        reason.replace(at, from.size(), to);
        limit += to.size() - from.size();
    }
    return reason;
}

} // namespace

ProfileIndex::Opened ProfileIndex::open(const std::string &fileName, const Progress &progress,
                                        CutFiles cut) {
    const bool acceptCut = cut == CutFiles::accept;
    Opened opened;
    auto fail = [&](std::uint64_t line, std::string reason) {
        opened.error = {fileName, line, std::move(reason)};
        return std::move(opened);
    };
    // Never waits for a writer of a named pipe, as the whole-file reader.
    std::string reason;
    const datafile::DataFileHandle file = datafile::openForReading(fileName, reason);
    if (!file)
        return fail(0, std::move(reason));
    ProfileIndex index;
    index.fileName_ = fileName;
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(fileName, sizeError);
    const std::uint64_t total = sizeError ? 0 : static_cast<std::uint64_t>(size);

    // One pass: the header's bytes, and where each section begins and ends,
    // split as the reader gathers them (a section ends at the first line
    // holding one space from its third line on).
    std::vector<char> buffer(chunkSize);
    std::uint64_t position = 0;  // bytes read
    std::uint64_t lineStart = 0; // where the line under way begins
    std::uint64_t lineLength = 0;
    std::uint64_t lineNumber = 0; // lines ended so far
    char lineHead[3] = {};        // its first bytes, to tell a " " line
    Section *open = nullptr;
    auto endLine = [&](std::uint64_t end) {
        ++lineNumber;
        if (lineNumber <= headerLines)
            return;
        if (open == nullptr) {
            index.sections_.push_back({lineStart, 0, lineNumber, 0, false});
            open = &index.sections_.back();
        }
        ++open->lines;
        open->size = end - open->begin;
        const bool space =
            (lineLength == 2 && lineHead[0] == ' ' && lineHead[1] == '\n') ||
            (lineLength == 3 && lineHead[0] == ' ' && lineHead[1] == '\r' && lineHead[2] == '\n');
        if (open->lines >= 3 && space) {
            open->closed = true;
            open = nullptr;
        }
    };
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (got == 0) {
            if (std::ferror(file.get()))
                return fail(lineNumber + 1, std::string("the file could not be read further: ") +
                                                (errno != 0 ? std::strerror(errno) : "read error"));
            break;
        }
        const char *data = buffer.data();
        std::size_t at = 0;
        while (at < got) {
            const void *found = std::memchr(data + at, '\n', got - at);
            const std::size_t end =
                found != nullptr
                    ? static_cast<std::size_t>(static_cast<const char *>(found) - data) + 1
                    : got;
            for (std::size_t i = at; i < end && lineLength + (i - at) < 3; ++i)
                lineHead[lineLength + (i - at)] = data[i];
            if (lineNumber < headerLines)
                index.headerText_.append(data + at, end - at);
            lineLength += end - at;
            if (found == nullptr) {
                if (lineLength >= longestLine)
                    return fail(lineNumber + 1,
                                "expected a line of the data file, found more than " +
                                    std::to_string(longestLine) + " characters without a line end");
            } else {
                endLine(position + end);
                lineStart = position + end;
                lineLength = 0;
            }
            at = end;
        }
        position += got;
        if (progress && !progress(position, std::max(total, position))) {
            opened.cancelled = true;
            return opened;
        }
    }
    // The last line lacks its line feed: a line, for the reader to fault,
    // or what a kill cut short, set aside.
    // An aborted run's file ends at a line end: a part line tells a cut.
    const bool partLine = lineLength > 0 && acceptCut;
    if (lineLength > 0 && !acceptCut) {
        endLine(position);
        lineStart = position;
    }
    index.fileSize_ = position;
    index.offsetCount_ = offsetsOf(index.headerText_);

    if (index.sections_.empty()) {
        // No section: the reader says what the header lacks.
        DataFileRead<ProfileData> read = readProfileText(index.headerText_, fileName);
        if (!read.data)
            return fail(read.error.line, read.error.reason);
        index.summary_ = std::move(*read.data);
        opened.index = std::move(index);
        return opened;
    }
    DataFileRead<ProfileData> first = index.readThrough(0);
    if (!first.data)
        return fail(first.error.line, first.error.reason);
    index.summary_ = std::move(*first.data);
    if (!index.summary_.sections.empty()) {
        index.summary_.sections.resize(1);
        index.summary_.abortedOffset.reset(); // the end put after it, not the file's
    }
    index.completed_ = index.summary_.sections.size();

    const std::size_t found = index.sections_.size();
    const auto offsets = static_cast<std::size_t>(index.offsetCount_);
    if (found > offsets) {
        const Section &extra = index.sections_[offsets];
        std::string line;
        readBytes(fileName, extra.begin, std::min<std::uint64_t>(extra.size, 64), line);
        line = line.substr(0, line.find('\n'));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return fail(extra.firstLine,
                    "expected the end of the file after the section of the last offset, "
                    "xoffset = " +
                        std::to_string(offsets - 1) + ", found " + quotedLine(line));
    }
    if (found > 1) {
        const Section &last = index.sections_.back();
        if (!last.closed) {
            // Cut short, or the aborted end: the reader tells which.
            DataFileRead<ProfileData> read = index.readThrough(found - 1);
            if (read.data && !partLine)
                index.summary_.abortedOffset = static_cast<int>(found - 1);
            else if (!read.data &&
                     (!acceptCut || !read.error.reason.ends_with("the file ends here")))
                return fail(read.error.line, read.error.reason);
        }
        index.completed_ = last.closed ? found : found - 1;
    }
    if (!index.summary_.abortedOffset && index.completed_ < offsets && acceptCut &&
        index.completed_ > 0) {
        const Section &last = index.sections_[index.completed_ - 1];
        index.summary_.cut = CutShort{position - (last.begin + last.size),
                                      static_cast<int>(index.completed_), index.offsetCount_};
    } else if (!index.summary_.abortedOffset && index.completed_ < offsets)
        return fail(lineNumber + 1,
                    "expected the section of xoffset = " + std::to_string(index.completed_) +
                        ": a corral radius of " + index.summary_.header.corralradius +
                        " nm gives " + std::to_string(offsets) +
                        " offsets, and the file ends after " + std::to_string(index.completed_) +
                        " of them");
    opened.index = std::move(index);
    return opened;
}

// The header, the section of xoffset 0 and, for x > 0, section x read as
// the section of xoffset 1. A run aborted in the next offset ends the text
// when the header gives more offsets, so the reader asks for no more.
DataFileRead<ProfileData> ProfileIndex::readThrough(std::size_t x) const {
    DataFileRead<ProfileData> read;
    const Section &zero = sections_[0];
    std::string text = headerText_;
    if (!readBytes(fileName_, zero.begin, zero.size, text)) {
        read.error = {fileName_, zero.firstLine, "the file could not be read further"};
        return read;
    }
    std::size_t inText = 1;
    const Section &section = sections_[x];
    if (x > 0) {
        std::string bytes;
        if (!readBytes(fileName_, section.begin, section.size, bytes)) {
            read.error = {fileName_, section.firstLine, "the file could not be read further"};
            return read;
        }
        if (!appendRelabelled(text, bytes, x, 1)) {
            read.error = {fileName_, section.firstLine,
                          "expected \"xoffset = " + std::to_string(x) +
                              "\", found \"xoffset = 1\""};
            return read;
        }
        bytes = std::string();
        inText = 2;
    }
    if (section.closed && offsetCount_ > static_cast<int>(inText))
        text += "xoffset = " + std::to_string(inText) + "\r\n \r\n";
    read = readProfileText(text, fileName_);
    text = std::string();
    if (!read.data && x > 0) {
        // Back to the file's own lines and offset.
        const std::uint64_t before = headerLines + zero.lines;
        if (read.error.line > before) {
            read.error.line = read.error.line - before + section.firstLine - 1;
            read.error.reason = renamed(std::move(read.error.reason), 1, x);
        }
    }
    if (read.data && x > 0) {
        if (read.data->abortedOffset == 1)
            read.data->abortedOffset = static_cast<int>(x);
        if (read.data->sections.size() > 1)
            read.data->sections[1].xoffset = static_cast<int>(x);
    }
    return read;
}

DataFileRead<OffsetProfile> ProfileIndex::readSection(std::size_t x) const {
    DataFileRead<OffsetProfile> result;
    if (x >= completed_) {
        result.error = {fileName_, 0,
                        "the file holds no completed section of xoffset = " + std::to_string(x)};
        return result;
    }
    if (x == 0) {
        result.data = summary_.sections[0];
        return result;
    }
    DataFileRead<ProfileData> read = readThrough(x);
    if (!read.data) {
        result.error = std::move(read.error);
        return result;
    }
    result.data = std::move(read.data->sections[1]);
    return result;
}

} // namespace tarnwick
