#pragma once

#include "output/StopSignal.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tarnwick {

namespace writer {
struct Reply;
}

// Hands whole lines to an open data file so that the file never ends in
// the middle of a line, however the program ends.
//
// A write the kernel is copying when the process is killed (SIGKILL, the
// out-of-memory killer) stops at a page boundary, in the middle of a line.
// So the lines are written by a small program of their own, tarnwick-writer,
// started once for all the files this program writes; it finishes the lines
// it was given even when the program dies, and ignores the terminal's
// signals and the file size limit. The lines reach it through memory both
// share, several batches at once: while it writes some, the program fills
// the next. When the writer dies, the file is cut back here to its last
// whole line. Where no writer can be started, the lines are written here.
class LineWriter {
  public:
    LineWriter() = default;
    ~LineWriter();
    LineWriter(const LineWriter &) = delete;
    LineWriter &operator=(const LineWriter &) = delete;

    // Takes over fd, a regular file open for writing, empty and locked,
    // and its mark (see lockDataFile). largestBatch, when known, is about
    // the most bytes handed over at once; 0 when not. emptyFirst: the file
    // still holds lines of before; the writer cuts them away before the
    // first line, so that this returns without waiting for the disk.
    void start(int fd, int mark = -1, std::uint64_t largestBatch = 0, bool emptyFirst = false);

    // Writes lines, each ending in LF, and waits until they are in the file.
    // Returns 0, or the errno of a failed write, after which the file holds
    // the whole lines written before it and nothing more.
    int write(std::string_view lines);

    // Hands lines over and returns while they are written; a failure shows
    // at the next post, write, settle or close.
    int post(std::string_view lines);
    // The same, returning also once stop is set (if given), with the first
    // handed bytes of lines handed over; they end at a line end.
    int post(std::string_view lines, const StopSignal *stop, std::size_t &handed);

    // Room for lines of that many bytes in the memory the writer reads, to
    // be built there and handed over by postBuilt; empty when there is no
    // such room (a failure, no writer, or more than a batch holds): then
    // use post.
    std::span<char> buildSpace(std::size_t bytes);
    // Hands over the first bytes of the latest buildSpace; they end at a
    // line end. Waits first while more than a few megabytes are handed over
    // and not yet written (see awaitPosting).
    int postBuilt(std::size_t bytes);
    // Waits until lines of that many bytes may be handed over without
    // waiting, or stop is set: then false, and the lines built are not to
    // be handed over.
    bool awaitPosting(std::size_t bytes, const StopSignal *stop = nullptr);

    // Waits until lines of that many bytes can be built without waiting,
    // or stop is set: then false. True at once when there is nothing to
    // wait for here (see buildSpace).
    bool awaitRoom(std::size_t bytes, const StopSignal &stop);

    // Waits until everything handed over is in the file.
    int settle();

    // Settles and closes the file; returns 0 or the errno of the failure.
    int close();

    // For a run that stopped: the writer drops the lines handed over and not
    // yet written, all but the piece under way (see WriterProtocol.h).
    // Returns the file's size then, a line end (handedBytes when nothing was
    // dropped); nothing when the file is written here or a failure came
    // first.
    std::optional<std::uint64_t> dropHandedOver();
    // After dropHandedOver: the file cut back to size, at a line end within
    // it, and lines handed over behind it.
    int postAfterCut(std::string_view lines, std::uint64_t size);
    // Bytes of the file handed over or written so far.
    std::uint64_t handedBytes() const { return channel_ >= 0 ? handedBytes_ : fileBytes_; }

    // Closes without waiting: the writer writes what it was handed and
    // closes the file on its own, its failures unheard. For a run that was
    // stopped, so that stopping waits for no disk. A file chosen again
    // waits in awaitBackgroundClose until its lines are written.
    void closeInBackground();

    // Waits until the file with that device and inode, if closed in the
    // background, has all its lines and no lock, so that no run finds this
    // program's lock on a file chosen again. The close itself, which may
    // wait for the disk, is not waited for.
    static void awaitBackgroundClose(dev_t device, ino_t inode);
    // The same for every file closed in the background.
    static void awaitBackgroundCloses();

    // Starts the writer process now, when it is not running, so that its
    // start goes on beside the caller's work before the first file.
    static void startWriter();
    // The same on a thread of its own, so that the caller goes on at once.
    static void startWriterSoon();

    // Why the latest failure happened when it was not a write's errno: the
    // writer process ended. Empty otherwise.
    const std::string &writerEnded() const { return writerEnded_; }

    bool isOpen() const { return fd_ >= 0; }

  private:
    struct InFlight {
        std::uint64_t offset; // in the shared memory
        std::uint64_t size;
        std::uint64_t fileStart; // where the lines go in the file
    };
    // The writer's next answer to a batch or the close, taking in the one
    // that says the file is emptied; receiveReply's results.
    int answer(writer::Reply &reply, bool wait = true);
    // Takes the answer to the oldest batch; without wait, only when it is
    // there already. False when the writer has gone.
    bool settleOne(bool wait = true);
    // The same, false at once when stop (if any) is set meanwhile.
    bool settleOneUnlessStopped(const StopSignal *stop);
    // Offset in the shared memory where bytes fit once older batches are
    // written; waits for them.
    bool makeRoom(std::size_t bytes, std::uint64_t &offset, const StopSignal *stop = nullptr);
    void writerGone();
    // The shared memory is kept for the next file when the writer reads
    // it no more.
    void dropChannel(bool memoryUnread = false);

    void dropMark();

    int fd_ = -1;      // the file; kept for the repair when the writer is gone
    int mark_ = -1;    // held while this program writes the file
    int channel_ = -1; // the file's socket to the writer, -1 when written here
    int memory_ = -1;  // the shared memory's memfd
    char *shared_ = nullptr;
    std::uint64_t sharedBytes_ = 0;
    std::deque<InFlight> inFlight_;
    std::uint64_t buildOffset_ = 0;
    std::uint64_t touched_ = 0;     // of the shared memory: the pages written in it
    std::uint64_t handedBytes_ = 0; // of the file, handed over or written
    std::uint64_t batchesHanded_ = 0;
    std::uint64_t writtenBytes_ = 0;          // of the file, as the latest answer said
    std::uint64_t cutTo_ = ~std::uint64_t{0}; // for the next batch, see postAfterCut
    int error_ = 0;                           // the first failure, kept
    bool emptying_ = false;                   // asked of the writer, not yet answered
    std::string writerEnded_;
    std::uint64_t fileBytes_ = 0; // of the file written here
};

} // namespace tarnwick
