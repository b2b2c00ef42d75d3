#pragma once

#include <cstdint>
#include <string_view>
#include <sys/types.h>

namespace tarnwick {

// Hands whole lines to an open data file so that the file never ends in
// the middle of a line, however the program ends.
//
// A write the kernel is copying when the process is killed (SIGKILL, the
// out-of-memory killer) stops at a page boundary, in the middle of a line.
// So the lines are written by a small writer process of their own, which
// finishes the lines it was given even when the program dies; it ignores
// the terminal's signals and leaves once the program has gone. Where no
// process can be started, the lines are written here.
class LineWriter {
public:
    LineWriter() = default;
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Takes over fd, an empty regular file open for writing.
    void start(int fd);

    // Writes lines, each ending in LF, in full; returns 0, or the errno of
    // a failed write, after which the file holds the whole lines written
    // before it and nothing more.
    int write(std::string_view lines);

    // Waits until everything is written and closes the file; returns 0 or
    // the errno of the failure.
    int close();

    bool isOpen() const { return fd_ >= 0 || channel_ >= 0; }

private:
    int fd_ = -1;      // the file, when written here
    int channel_ = -1; // the socket to the writer process
    pid_t writer_ = -1;
    std::uint64_t fileBytes_ = 0; // of the file written here
};

// Writes lines to fd in full. After a failed write the file is cut back to
// its last whole line; fileBytes, the file's size before and after, tells
// where that is. Returns 0 or the errno.
int writeWholeLines(int fd, std::string_view lines, std::uint64_t& fileBytes);

} // namespace tarnwick
