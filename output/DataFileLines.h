#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The lines of a data file as the reader takes them: from a file or from a
// text in memory, each checked to be text, with the helpers that quote a
// line and take its fields. Used by the readers of output/ only.
namespace tarnwick::datafile {

// A file is read a chunk at a time.
constexpr std::size_t chunkSize = std::size_t{1} << 20;

constexpr std::string_view profileColumnStart = "theta (Rad)\tradius (nm) t = ";
constexpr std::string_view areaColumnStart = "time (s)\tarea (nm^2) xoffset = ";

// Ends the reading at the first line that is off; caught once, in read().
struct LineFault {
    std::uint64_t line;
    std::string reason;
};

[[noreturn]] inline void faultAt(std::uint64_t line, std::string reason) {
    throw LineFault{line, std::move(reason)};
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using DataFileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens a data file for reading. A named pipe, a socket, a device or a
// folder is refused before a byte is read, as the writer refuses them, so
// that nothing waits for a writer that never comes; the reason is then set.
DataFileHandle openForReading(const std::string &fileName, std::string &reason);

// The lines of a file or of a text in memory, without their line ends.
class LineSource {
  public:
    // lineBefore: the number of the line before the text's first.
    explicit LineSource(std::string_view text, std::uint64_t lineBefore = 0)
        : rest_(text), lineNumber_(lineBefore) {}
    explicit LineSource(std::FILE *file) : file_(file), buffer_(chunkSize) {}
    // Only the first `bytes` bytes of the file.
    LineSource(std::FILE *file, std::uint64_t bytes)
        : file_(file), buffer_(chunkSize), unread_(bytes) {}

    std::uint64_t lineNumber() const { return lineNumber_; }

    // The next line as it stands, line end included, or nothing at the end
    // of the file; unchecked, for a reader that checks it later. Its last
    // line may lack its line feed.
    std::optional<std::string_view> nextRaw() {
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
    std::optional<std::string_view> next() {
        std::optional<std::string_view> line = nextRaw();
        if (!line)
            return std::nullopt;
        if (!line->ends_with('\n'))
            throw LineFault{lineNumber_, "expected the line to end with a line feed: the file is "
                                         "cut short in the middle of this line"};
        line->remove_suffix(1);
        if (line->ends_with('\r'))
            line->remove_suffix(1);
        checkText(*line);
        return line;
    }

  private:
    // Keeps at least one whole line in rest_ unless the file has ended.
    void refill();
    // Tabs and printable ASCII only: anything else is no data file of ours.
    void checkText(std::string_view line) const;

    std::FILE *file_ = nullptr;
    std::vector<char> buffer_;
    std::string_view rest_;
    std::uint64_t lineNumber_ = 0;
    std::uint64_t unread_ = ~std::uint64_t{0}; // of the file, still to be read
    bool atEnd_ = false;
};

// The line as the message quotes it: tabs shown, long lines shortened.
std::string quoted(std::string_view line);
std::string found(std::string_view line);
std::string inQuotes(std::string_view text);

// The fields of a line between its tabs.
void splitFields(std::string_view line, std::vector<std::string_view> &fields);

// A number as numberText writes it: digits, a point, an exponent, a leading
// minus; no blanks, no plus sign in front, nothing from_chars reads besides
// ("inf", "nan"), and finite.
std::optional<double> fieldNumber(std::string_view field);

} // namespace tarnwick::datafile
