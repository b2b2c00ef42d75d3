#include "output/LineWriter.h"

#include "output/BackgroundCloses.h"
#include "output/SharedMemoryPool.h"
#include "output/WholeLines.h"
#include "output/WriterMessages.h"
#include "output/WriterProcess.h"
#include "output/WriterProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {
LineWriter::~LineWriter() {
    (void)close();
}

void LineWriter::dropMark() {
    if (mark_ >= 0)
        ::close(mark_);
    mark_ = -1;
}

void LineWriter::start(int fd, int mark, std::uint64_t largestBatch, bool emptyFirst) {
    (void)close();
    mark_ = mark;
    error_ = 0;
    emptying_ = false;
    writerEnded_.clear();
    inFlight_.clear();
    handedBytes_ = 0;
    fileBytes_ = 0;
    batchesHanded_ = 0;
    writtenBytes_ = 0;
    cutTo_ = writer::noCut;
    fd_ = fd;
    // The shared memory is a file too: under a file size limit it is made
    // smaller, not past the limit.
    sharedBytes_ = largestBatch != 0 && largestBatch <= writer::smallBatchBytes
                       ? writer::smallBatchesMemoryBytes
                       : writer::memoryBytes;
    // Written here, the file is emptied here, at once.
    const auto writtenHere = [&] {
        if (emptyFirst) {
            if (::ftruncate(fd, 0) != 0)
                error_ = errno;
            else if (const int again = reopenForReading(fd); again >= 0)
                ::close(again); // see emptyFile in tarnwick-writer
        }
    };
    // The drop lies behind the batches' memory.
    if (const std::uint64_t limit = fileSizeLimit(); limit < sharedBytes_ + writer::dropWordBytes) {
        const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        sharedBytes_ = limit < page ? 0 : (limit - page) / page * page;
        if (sharedBytes_ < 4 * page)
            return writtenHere();
    }
    const SharedMemory shared = takeSharedMemory(sharedBytes_ + writer::dropWordBytes);
    if (shared.memory < 0)
        return writtenHere();
    // Fresh shared memory costs a few microseconds a page when first written
    // (a few milliseconds a section): for a run whose batches fill it within
    // a few, the writer sets its pages aside meanwhile, while the first
    // offset grows. A small run's would cost more than its whole writing.
    const std::uint64_t prepareBytes =
        largestBatch >= writer::prepareFromBatchBytes && shared.touched < sharedBytes_
            ? sharedBytes_
            : 0;
    // Kept memory may hold a stopped file's drop.
    std::memset(shared.mapped + sharedBytes_, 0, writer::dropWordBytes);
    channel_ = writerProcess().openFile(fd, shared.memory, sharedBytes_, emptyFirst, prepareBytes);
    if (channel_ < 0) {
        keepSharedMemory(shared);
        return writtenHere();
    }
    emptying_ = emptyFirst;
    memory_ = shared.memory;
    shared_ = shared.mapped;
    touched_ = shared.touched;
}

int LineWriter::answer(writer::Reply &reply, bool wait) {
    for (;;) {
        const int got = receiveReply(channel_, reply, wait);
        if (got != 1 || reply.stage != writer::Stage::emptied)
            return got;
        emptying_ = false;
        if (reply.error != 0 && error_ == 0)
            error_ = reply.error;
    }
}

bool LineWriter::settleOne(bool wait) {
    writer::Reply reply{};
    const int got = answer(reply, wait);
    if (got == -1)
        return true; // nothing yet
    if (got != 1) {
        writerGone();
        return false;
    }
    inFlight_.pop_front();
    writtenBytes_ = reply.fileBytes;
    if (reply.error != 0 && error_ == 0)
        error_ = reply.error;
    return true;
}

bool LineWriter::makeRoom(std::size_t bytes, std::uint64_t &offset, const StopSignal *stop) {
    while (error_ == 0) {
        if (inFlight_.empty()) {
            offset = 0;
            return true;
        }
        if (inFlight_.size() >= writer::batchesInFlight) {
            if (!settleOne())
                return false;
            continue;
        }
        const std::uint64_t start = inFlight_.front().offset;
        const std::uint64_t end = inFlight_.back().offset + inFlight_.back().size;
        if (inFlight_.back().offset >= start) {
            // In use: start .. end. Free: after end, and before start.
            if (sharedBytes_ - end >= bytes) {
                offset = end;
                return true;
            }
            if (start >= bytes) {
                offset = 0;
                return true;
            }
        } else if (start - end >= bytes) { // in use: start .. the top, 0 .. end
            offset = end;
            return true;
        }
        if (!settleOneUnlessStopped(stop))
            return false;
    }
    return false;
}

bool LineWriter::settleOneUnlessStopped(const StopSignal *stop) {
    if (stop == nullptr)
        return settleOne();
    // Woken by the writer's answer or by the stop, whichever comes first.
    // What is there is taken without waiting: it may be only the file's
    // emptying. Without a descriptor for the stop, it is looked at now and
    // then.
    pollfd readable[2] = {{channel_, POLLIN, 0}, {stop->descriptor(), POLLIN, 0}};
    const int timeout = stop->descriptor() < 0 ? 1 : -1;
    while (!stop->isSet() && ::poll(readable, 2, timeout) <= 0) {
    }
    if (stop->isSet())
        return false;
    return settleOne(false);
}

bool LineWriter::awaitRoom(std::size_t bytes, const StopSignal &stop) {
    std::uint64_t offset = 0;
    if (error_ != 0 || channel_ < 0 || bytes > sharedBytes_ / 2)
        return true;
    return makeRoom(bytes, offset, &stop) || error_ != 0;
}

int LineWriter::post(std::string_view lines) {
    std::size_t handed = 0;
    return post(lines, nullptr, handed);
}

int LineWriter::post(std::string_view lines, const StopSignal *stop, std::size_t &handed) {
    if (error_ != 0)
        return error_;
    if (fd_ < 0)
        return EBADF;
    if (channel_ < 0) {
        if ((error_ = writeWholeLines(fd_, lines, fileBytes_)) == 0)
            handed = lines.size();
        return error_;
    }
    while (!lines.empty()) {
        // Batches end at line ends.
        std::size_t size = lines.size();
        const std::size_t largestBatch = sharedBytes_ / 2;
        if (size > largestBatch) {
            const std::size_t lastLineEnd = lines.rfind('\n', largestBatch - 1);
            size = lastLineEnd == std::string_view::npos ? largestBatch : lastLineEnd + 1;
        }
        std::uint64_t offset = 0;
        if (!makeRoom(size, offset, stop))
            return error_;
        std::memcpy(shared_ + offset, lines.data(), size);
        buildOffset_ = offset;
        touched_ = std::max(touched_, offset + size);
        if (!awaitPosting(size, stop) || postBuilt(size) != 0)
            return error_;
        lines.remove_prefix(size);
        handed += size;
    }
    return 0;
}

std::span<char> LineWriter::buildSpace(std::size_t bytes) {
    std::uint64_t offset = 0;
    if (error_ != 0 || channel_ < 0 || bytes > sharedBytes_ / 2 || !makeRoom(bytes, offset))
        return {};
    buildOffset_ = offset;
    touched_ = std::max(touched_, offset + bytes);
    return {shared_ + offset, bytes};
}

bool LineWriter::awaitPosting(std::size_t bytes, const StopSignal *stop) {
    const auto handedOver = [this] {
        std::uint64_t sum = 0;
        for (const InFlight &batch : inFlight_)
            sum += batch.size;
        return sum;
    };
    while (error_ == 0 && channel_ >= 0 && !inFlight_.empty() &&
           handedOver() + bytes > writer::bytesInFlight)
        if (!settleOneUnlessStopped(stop))
            return error_ != 0; // a writer gone shows at the hand-over
    return true;
}

int LineWriter::postBuilt(std::size_t bytes) {
    // The answers already there, so that a failed write shows soon even to
    // a caller that never waits.
    writer::Reply reply{};
    while (error_ == 0 && channel_ >= 0 && !inFlight_.empty() && answer(reply, false) == 1) {
        inFlight_.pop_front();
        writtenBytes_ = reply.fileBytes;
        if (reply.error != 0)
            error_ = reply.error;
    }
    if (error_ != 0 || bytes == 0)
        return error_;
    (void)awaitPosting(bytes);
    if (error_ != 0)
        return error_;
    if (!sendBatch(channel_, buildOffset_, bytes, cutTo_)) {
        writerGone();
        return error_;
    }
    cutTo_ = writer::noCut;
    inFlight_.push_back({buildOffset_, bytes, handedBytes_});
    handedBytes_ += bytes;
    ++batchesHanded_;
    return 0;
}

int LineWriter::settle() {
    while (channel_ >= 0 && !inFlight_.empty() && settleOne()) {
    }
    return error_;
}

int LineWriter::write(std::string_view lines) {
    if (post(lines) != 0)
        return error_;
    return settle();
}

void LineWriter::writerGone() {
    if (error_ == 0)
        error_ = EPIPE;
    writerEnded_ = writerProcess().ended();
    // It empties the file before it writes any line, and says so first: if
    // it never said so, the file may still hold the lines of before.
    for (writer::Reply reply{}; emptying_ && answer(reply, false) == 1;) {
    }
    if (emptying_) {
        (void)::ftruncate(fd_, 0);
        emptying_ = false;
    }
    // It may have died inside a write: cut the file back to the last line
    // end of what it had been handed.
    struct stat status {};
    if (::fstat(fd_, &status) == 0) {
        const auto size = static_cast<std::uint64_t>(status.st_size);
        for (const InFlight &batch : inFlight_) {
            if (size <= batch.fileStart || size >= batch.fileStart + batch.size)
                continue;
            const std::string_view written(shared_ + batch.offset,
                                           static_cast<std::size_t>(size - batch.fileStart));
            const std::size_t lastLineEnd = written.rfind('\n');
            const std::uint64_t whole =
                batch.fileStart + (lastLineEnd == std::string_view::npos ? 0 : lastLineEnd + 1);
            (void)::ftruncate(fd_, static_cast<off_t>(whole));
            break;
        }
    }
    inFlight_.clear();
    dropChannel();
}

void LineWriter::dropChannel(bool memoryUnread) {
    if (channel_ >= 0)
        ::close(channel_);
    channel_ = -1;
    const SharedMemory shared{memory_, shared_, sharedBytes_ + writer::dropWordBytes, touched_};
    if (memoryUnread)
        keepSharedMemory(shared);
    else
        releaseSharedMemory(shared);
    memory_ = -1;
    shared_ = nullptr;
}

int LineWriter::close() {
    if (fd_ < 0)
        return 0;
    dropMark();
    // No more lines, said at once: the writer goes on from the last batch
    // to the close without waiting to be woken again. The file stays open
    // here until every batch is answered, for the repair if the writer dies.
    if (channel_ >= 0)
        ::shutdown(channel_, SHUT_WR);
    int error = settle();
    bool memoryUnread = false;
    if (channel_ >= 0) {
        // The writer closes the file and says how that went.
        ::close(fd_);
        fd_ = -1;
        writer::Reply reply{};
        while (answer(reply) == 1 && reply.stage != writer::Stage::closed) {
        }
        memoryUnread = reply.stage == writer::Stage::closed;
        if (!memoryUnread)
            writerGone();
        else if (reply.error != 0 && error_ == 0)
            error_ = reply.error;
        error = error_;
    }
    dropChannel(memoryUnread);
    if (fd_ >= 0 && ::close(fd_) != 0 && error == 0)
        error = errno;
    fd_ = -1;
    return error;
}

std::optional<std::uint64_t> LineWriter::dropHandedOver() {
    if (channel_ < 0 || error_ != 0)
        return std::nullopt;
    if (!inFlight_.empty()) {
        const std::uint64_t count = batchesHanded_;
        std::memcpy(shared_ + sharedBytes_, &count, sizeof count);
    }
    // Each answer comes within a piece's writing.
    if (settle() != 0)
        return std::nullopt;
    return writtenBytes_;
}

int LineWriter::postAfterCut(std::string_view lines, std::uint64_t size) {
    if (channel_ < 0 || error_ != 0)
        return error_ != 0 ? error_ : EBADF;
    cutTo_ = size;
    handedBytes_ = size;
    writtenBytes_ = size;
    return post(lines);
}

void LineWriter::closeInBackground() {
    if (channel_ < 0) {
        (void)close();
        return;
    }
    // Unmarked, the file shows to the next run as one to wait for.
    dropMark();
    // The batches handed over are written before the writer finds the
    // socket shut; it holds the file, and its lock, until they are. Its
    // close is the last, which may wait for the disk.
    struct stat status {};
    (void)::fstat(fd_, &status);
    ::close(fd_);
    fd_ = -1;
    ::shutdown(channel_, SHUT_WR);
    rememberBackgroundClose(status.st_dev, status.st_ino, channel_);
    channel_ = -1;
    inFlight_.clear();
    dropChannel();
}

void LineWriter::startWriter() {
    writerProcess().startEarly();
}

void LineWriter::startWriterSoon() {
    try {
        std::thread([] { writerProcess().startEarly(); }).detach();
    } catch (const std::system_error &) { // no thread: started with the first file
    }
}

void LineWriter::awaitBackgroundClose(dev_t device, ino_t inode) {
    awaitBackgroundCloseOf(device, inode);
}

void LineWriter::awaitBackgroundCloses() {
    awaitEveryBackgroundClose();
}

} // namespace tarnwick
