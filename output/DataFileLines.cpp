/*
 * Feeds the readers checked lines of a data file and turns their fields into numbers.
 * openForReading yields a handle on a plain file only; a LineSource over it keeps the bytes not
 * yet handed out in a buffer, refill tops that up when no whole line is left, and checkText passes
 * each line before next() returns it. splitFields gives views into that line, so for a file they
 * last only until the next refill. A bad line leaves as a LineFault with its number, a failed open
 * as a null handle and a reason.
 */
#include "output/DataFileLines.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::datafile {
namespace {

// No line the writer makes comes near this: 32767 times of 16 characters.
constexpr std::size_t longestLine = std::size_t{4} << 20;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string notAPlainFile(mode_t mode) {
    if (S_ISDIR(mode))
        return "it is a folder, not a data file";
    const char *what = S_ISFIFO(mode)                   ? "a named pipe (FIFO)"
                       : S_ISSOCK(mode)                 ? "a socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                        : "a special file";
    return std::string("it is ") + what + ", not a plain file that holds data";
}

} // namespace

DataFileHandle openForReading(const std::string &fileName, std::string &reason) {
    // A socket cannot be opened at all: tell it by its name first. The
    // check after opening is the one that counts.
    struct stat named {};
    // A stat that fails is not reported here: control goes on to open, whose errno then gives the
    // reason.
    if (::stat(fileName.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        reason = "the file cannot be read: " + notAPlainFile(named.st_mode);
        return nullptr;
    }
    // Without O_NONBLOCK, opening a named pipe waits for a writer.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        reason = std::string("the file cannot be opened: ") +
                 (error != 0 ? std::strerror(error) : "the system gave no reason");
        return nullptr;
    }
    struct stat info {};
    // fstat asks about the file that was really opened; the name may have come to mean another one
    // since the stat above.
    const bool known = ::fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        reason = "the file cannot be read: " +
                 (known ? notAPlainFile(info.st_mode) : std::string(std::strerror(errno)));
        ::close(fd);
        return nullptr;
    }
    // O_NONBLOCK was wanted for the open alone, so it is taken off again before the first read.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    DataFileHandle file(::fdopen(fd, "rb"));
    // fdopen takes over fd only when it succeeds. On failure fd must still be closed here, after
    // errno has gone into the reason, since close may change it.
    if (!file) {
        reason = std::string("the file cannot be opened: ") + std::strerror(errno);
        ::close(fd);
    }
    return file;
}

// nextRaw calls this before each line of a file. Moving and resizing the buffer invalidates every
// view handed out earlier, so a caller must be done with a line before it asks for the next.
void LineSource::refill() {
    if (rest_.find('\n') != std::string_view::npos || atEnd_)
        return;
    // Move what is left of the chunk to the front and read on behind it.
    const std::size_t kept = rest_.size();
    if (kept > 0)
        std::memmove(buffer_.data(), rest_.data(), kept);
    std::size_t filled = kept;
    for (;;) {
        // The buffer grows only when one unfinished line fills it: from 1 MiB to 2 and then 4 MiB,
        // where the fault is thrown. The line number is one ahead because nextRaw counts a line
        // only after refill returns.
        if (filled == buffer_.size()) {
            if (buffer_.size() >= longestLine)
                throw LineFault{lineNumber_ + 1,
                                "expected a line of the data file, found more than " +
                                    std::to_string(longestLine) + " characters without a line end"};
            buffer_.resize(buffer_.size() * 2);
        }
        errno = 0;
        // There is space in the buffer here, so room is 0 only when the byte limit is used up.
        // With a limit of 100, the first pass reads at most 100 bytes, and once they are read the
        // file counts as ended.
        const auto room =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - filled, unread_));
        const std::size_t got = room == 0 ? 0 : std::fread(buffer_.data() + filled, 1, room, file_);
        unread_ -= got;
        const std::string_view fresh(buffer_.data() + filled, got);
        filled += got;
        if (got == 0) {
            if (room > 0 && std::ferror(file_))
                throw LineFault{lineNumber_ + 1,
                                std::string("the file could not be read further: ") +
                                    (errno != 0 ? std::strerror(errno) : "read error")};
            atEnd_ = true;
            break;
        }
        // Searching the new bytes is enough, as the kept ones held no line feed. A short read
        // without one goes round again.
        if (fresh.find('\n') != std::string_view::npos)
            break;
    }
    rest_ = std::string_view(buffer_.data(), filled);
}

void LineSource::checkText(std::string_view line) const {
    // One branch-free pass over the line; the byte is looked for only
    // when there is one.
    unsigned bad = 0;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        bad |= static_cast<unsigned>((byte < 0x20) & (byte != '\t')) | (byte > 0x7e);
    }
    if (bad == 0)
        return;
    // Reached only when the pass above met a bad byte, so this loop ends in the throw. The byte
    // 0x1b, for example, gives hex[1] and hex[11], "0x1b".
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

std::string quoted(std::string_view line) {
    constexpr std::size_t shown = 48;
    std::string text = "\"";
    // The limit counts characters of the line, not of the quoted text: a tab uses up one of the 48
    // though it prints as five.
    for (const char c : line.substr(0, shown)) {
        if (c == '\t')
            text += "<TAB>";
        else
            text += c;
    }
    text += line.size() > shown ? "...\"" : "\"";
    return text;
}

std::string found(std::string_view line) {
    return ", found " + quoted(line);
}

std::string inQuotes(std::string_view text) {
    return quoted(text);
}

// A line with n tabs gives n + 1 fields, empty ones included: "a", tab, tab, "b" gives three, and
// an empty line gives one empty field.
void splitFields(std::string_view line, std::vector<std::string_view> &fields) {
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

std::optional<double> fieldNumber(std::string_view field) {
    // The minus is skipped for this check only; from_chars gets the whole field. Asking for a
    // digit or point next turns away "", "-", "inf" and "-nan".
    const std::size_t sign = !field.empty() && field.front() == '-' ? 1 : 0;
    if (field.size() <= sign || !(isDigit(field[sign]) || field[sign] == '.'))
        return std::nullopt;
    double value = 0;
    const char *end = field.data() + field.size();
    const auto [ptr, ec] = std::from_chars(field.data(), end, value);
    // ptr short of end means something trails the number, as in "1.5x"; a value out of range, such
    // as 1e999, comes back in ec.
    if (ec != std::errc{} || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace tarnwick::datafile
