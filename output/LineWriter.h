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
// the terminal's signals and leaves once the program has gone. The lines
// reach it through memory both share, in two halves: while it writes one,
// the program fills the other. Where no process can be started, the lines
// are written here.
class LineWriter {
public:
    LineWriter() = default;
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Takes over fd, an empty regular file open for writing.
    void start(int fd);

    // Writes lines, each ending in LF, and waits until they are in the file.
    // Returns 0, or the errno of a failed write, after which the file holds
    // the whole lines written before it and nothing more.
    int write(std::string_view lines);

    // Hands lines over and returns while they are written; a failure shows
    // at the next post, write, settle or close.
    int post(std::string_view lines);

    // Waits until everything handed over is in the file.
    int settle();

    // Settles and closes the file; returns 0 or the errno of the failure.
    int close();

    // Closes without waiting: the writer process writes what it was handed
    // and closes the file on its own, its failures unheard. For a run that
    // was stopped, so that stopping waits for no disk.
    void closeInBackground();

    // Waits until the files closed in the background are closed, so that
    // this program never finds its own lock on a file it chooses again.
    static void awaitBackgroundCloses();

    bool isOpen() const { return fd_ >= 0 || channel_ >= 0; }

private:
    int fd_ = -1;      // the file, when written here
    int channel_ = -1; // the socket to the writer process
    pid_t writer_ = -1;
    char* shared_ = nullptr; // two halves the writer process reads from
    int nextHalf_ = 0;
    bool underWay_ = false; // a half is being written
    int error_ = 0;         // the first failure, kept
    std::uint64_t fileBytes_ = 0; // of the file written here
};

// Writes lines to fd in full. After a failed write the file is cut back to
// its last whole line; fileBytes, the file's size before and after, tells
// where that is. Returns 0 or the errno.
int writeWholeLines(int fd, std::string_view lines, std::uint64_t& fileBytes);

} // namespace tarnwick
