#include "output/RunDataFiles.h"

#include "common/Conversions.h"
#include "output/DataFileLock.h"
#include "output/RunSize.h"
#include "output/SharedFolderLinks.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {
namespace {

constexpr const char *dataFileFilter = "Data File (*.dat)|*.dat";
constexpr const char *unnamedDataFile = "*.dat";
constexpr std::size_t fileBufferSize = std::size_t{1} << 20;
// The longest small sections gather before they go to the writer.
constexpr std::chrono::milliseconds gatheringTime{20};

std::string systemReason(int error) {
    if (error == 0)
        return "the system gave no reason";
    return std::strerror(error);
}

std::string inQuotes(const std::string &fileName) {
    return "\"" + fileName + "\"";
}

std::string notAPlainFile(mode_t mode) {
    if (S_ISDIR(mode))
        return "cannot be created: " + systemReason(EISDIR) + ".";
    const char *what = S_ISFIFO(mode)                   ? "a named pipe (FIFO)"
                       : S_ISSOCK(mode)                 ? "a socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                        : "a special file";
    return std::string("is ") + what + ", not a plain file that can hold the data.";
}

} // namespace

RunDataFiles::RunDataFiles(PlatformServices &services) : services_(services) {}

RunDataFiles::~RunDataFiles() {
    closeFile();
}

void RunDataFiles::openProfileFile(const RunParameters &p) {
    openProfileFile(p, estimateRunSize(p), freeBytesFor);
}

void RunDataFiles::openProfileFile(const RunParameters &p, const RunSize &size,
                                   const FreeDiskBytes &freeDiskBytes) {
    closeFile();
    failureMessage_.clear();

    section_.reset();
    offsetStarts_.clear();
    offsetsKept_.reset();
    handedInPart_ = false;
    areaColumnHeader_.clear();
    areaRows_.assign(static_cast<std::size_t>(p.stepCount) + 1, std::string());
    firstOffset_ = true;

    // The header stays in the buffer until the first offset flushes it; a
    // file that takes no data shows there, as a failed write of the run.
    for (;;) {
        const std::string fileName = chooseDataFile(DataFile::profile);
        // A run whose files cannot fit is refused before it starts, rather
        // than failing on a full disk hours later.
        if (std::optional<std::string> shortage =
                diskShortage(fileName, size, freeDiskBytes(fileName), services_)) {
            failureMessage_ = std::move(*shortage);
            return;
        }
        // An offset's section goes out at once, or the lines gathered.
        const double sectionBytes = size.profileFileBytes / std::max(1, p.offsetCount);
        if (createDataFile(fileName, std::max<double>(sectionBytes, fileBufferSize)))
            break;
    }
    section_.emplace(p);
    profileFileName_ = fileName_;
    areaFileName_.clear();
    writeHeaderBlock(p);
}

void RunDataFiles::offsetStarted(std::int16_t xoffset) {
    if (failed())
        return;
    // The header and the first offset's lines go out at once, so that the
    // file shows the run from its start; a later offset's lines go out with
    // its section. Where the sections are waited for, a disk that takes
    // nothing stops the run here; otherwise the offset grows while the
    // writer starts, and such a disk shows with its section.
    const bool first = firstOffset_;
    startOffset(xoffset);
    if (first)
        flush(offsetsAwaited_ ? Wait::yes : Wait::no);
}

void RunDataFiles::startOffset(std::int16_t xoffset, bool ofTheSweep) {
    if (file_.isOpen() && ofTheSweep)
        offsetStarts_.push_back({file_.handedBytes() + pending_.size(), xoffset});
    std::string line = "xoffset = ";
    appendNumberText(line, xoffset);
    writeLine(line);
    writeLine(" ");

    if (firstOffset_) {
        areaColumnHeader_ = "time (s)\tarea (nm^2) xoffset = ";
    } else {
        areaColumnHeader_.push_back('\t');
    }
    appendNumberText(areaColumnHeader_, xoffset);
}

void RunDataFiles::stepStarted(int step, float currentTime) {
    if (failed())
        return;
    section_->stepStarted(step, currentTime);
}

void RunDataFiles::directionDone(int step, std::int16_t thetaIndex, float theta,
                                 double aggregateRadius) {
    if (failed())
        return;
    section_->directionDone(step, thetaIndex, theta, aggregateRadius);
}

void RunDataFiles::directionsDone(int step, std::int16_t first, std::int16_t last,
                                  const float *theta, const double *aggregateRadius) {
    if (failed())
        return;
    section_->directionsDone(step, first, last, theta, aggregateRadius);
}

void RunDataFiles::stepDone(int step, float currentTime, double totalArea) {
    if (failed())
        return;
    std::string &row = areaRows_[static_cast<std::size_t>(step)];
    if (firstOffset_) {
        row.clear();
        appendNumberText(row, currentTime);
        row.push_back('\t');
        appendNumberText(row, totalArea);
    } else if (isSavedStep(step)) {
        row.push_back('\t');
        appendNumberText(row, totalArea);
    }
}

void RunDataFiles::offsetDone(int xIndex, std::int16_t xoffset) {
    (void)xIndex, (void)xoffset;
    if (failed())
        return;
    section_->buildRows();
    writeSection(*section_, offsetsAwaited_ ? Wait::yes : Wait::no);
    firstOffset_ = false;
}

bool RunDataFiles::writeGrownOffset(std::int16_t xoffset, const std::vector<float> &times,
                                    const std::vector<double> &totalAreas,
                                    const ProfileSection &section, const StopSignal *stop) {
    if (failed())
        return false;
    // A stop is heard while the disk catches up, before any of the
    // offset's lines go out: its "xoffset" lines (one short line and a
    // blank one) are then written as those of the first offset not written.
    constexpr std::size_t offsetLinesBytes = 64;
    if (stop != nullptr && file_.isOpen() &&
        !file_.awaitRoom(pending_.size() + offsetLinesBytes + section.size(), *stop))
        return false;
    // The offset's lines go out together, and are written while the next
    // offset's are prepared.
    startOffset(xoffset);
    for (std::size_t i = 0; i < totalAreas.size(); ++i)
        stepDone(static_cast<int>(i) + 1, times[i], totalAreas[i]);
    if (!writeSection(section, Wait::no, stop))
        return false; // stopped: the offset is not handed over
    firstOffset_ = false;
    return true;
}

bool RunDataFiles::writeSection(const ProfileSection &section, Wait wait, const StopSignal *stop) {
    if (!file_.isOpen())
        return true;
    // Small sections nobody waits for gather for a moment and go out
    // together: a batch costs the writer a wake-up and an answer, more than
    // a small section's writing, and in a study the one writer serves every
    // run. A file still grows as its run goes.
    const std::size_t bytes = pending_.size() + section.size();
    if (!offsetsAwaited_ && bytes < fileBufferSize) {
        const auto now = std::chrono::steady_clock::now();
        if (!gatheringSince_)
            gatheringSince_ = now;
        if (now - *gatheringSince_ < gatheringTime) {
            section.appendLines(pending_);
            return true;
        }
    }
    gatheringSince_.reset();
    // Built once, where the writer reads it, behind the lines before it
    // (the offset's "xoffset" lines): one batch for the offset.
    if (const std::span<char> space = file_.buildSpace(bytes); space.size() == bytes) {
        std::memcpy(space.data(), pending_.data(), pending_.size());
        section.buildLines(space.data() + pending_.size());
        pending_.clear();
        // A stop heard while the writer catches up leaves the offset out.
        if (!file_.awaitPosting(bytes, stop))
            return false;
        if (const int error = file_.postBuilt(bytes); error != 0)
            fail(error);
        else if (wait == Wait::yes)
            if (const int error = file_.settle(); error != 0)
                fail(error);
        return true;
    }
    section.appendLines(pending_);
    flush(wait, stop);
    return true;
}

void RunDataFiles::closeProfileFile(Closing closing) {
    // Where the progress shows an offset once it is in the file (the
    // window), every offset handed over stays.
    if (file_.isOpen() && closing == Closing::inBackground && !offsetsAwaited_)
        dropUnwritten();
    if (closing == Closing::wait || !file_.isOpen()) {
        closeFileChecked();
        return;
    }
    flush(Wait::no);
    if (file_.isOpen()) // a failed flush closed it
        file_.closeInBackground();
    pending_.clear();
}

void RunDataFiles::dropUnwritten() {
    const std::optional<std::uint64_t> inFile = file_.dropHandedOver();
    if (!inFile || failed() || (*inFile == file_.handedBytes() && !handedInPart_))
        return; // every line handed over is in the file, and none is missing
    // The file ends inside, or at the start of, the lines of the last offset
    // that starts in it; its "xoffset" lines end the file instead.
    const auto last = std::find_if(offsetStarts_.rbegin(), offsetStarts_.rend(),
                                   [&](const OffsetStart &start) { return start.at <= *inFile; });
    if (last == offsetStarts_.rend())
        return; // the header is always written whole first: not reached
    pending_.clear();
    gatheringSince_.reset();
    const OffsetStart start = *last;
    offsetStarts_.clear();
    startOffset(start.xoffset, false);
    offsetsKept_ = start.xoffset;
    const int error = file_.postAfterCut(pending_, start.at);
    pending_.clear();
    if (error != 0)
        fail(error);
}

void RunDataFiles::writeUnwrittenOffset(std::int16_t xoffset) {
    if (failed())
        return;
    // Behind what was handed over, which may end inside a section: not a
    // place the file is cut back to.
    startOffset(xoffset, false);
}

void RunDataFiles::writeAreaFile(const RunParameters &p) {
    if (failed())
        return;
    closeFileChecked(); // at most one data file open at any time
    if (failed())
        return;

    // The whole file comes from memory, so a failed write loses nothing:
    // the user is asked for another file.
    for (;;) {
        const std::string fileName = chooseDataFile(DataFile::area);
        if (!createDataFile(fileName, fileBufferSize))
            continue;
        writeHeaderBlock(p);
        writeLine(areaColumnHeader_);
        for (std::size_t step = 1; step < areaRows_.size(); ++step)
            if (isSavedStep(static_cast<int>(step)))
                writeLine(areaRows_[step]);
        closeFileChecked();
        if (!failed()) {
            areaFileName_ = fileName;
            return;
        }
        services_.showMessage("The data file " + inQuotes(fileName) +
                              " could not be written: " + systemReason(lastError_) +
                              ". It is incomplete; choose another name or folder.");
        failureMessage_.clear();
    }
}

bool RunDataFiles::isSavedStep(int step) const {
    return section_ && section_->isSavedStep(step);
}

std::string RunDataFiles::chooseDataFile(DataFile file) {
    for (;;) {
        std::string fileName = services_.showSaveDialog(file, dataFileFilter, unnamedDataFile);
        services_.setBusyPointer(true);
        if (fileName != unnamedDataFile)
            return fileName;
    }
}

bool RunDataFiles::createDataFile(const std::string &fileName, double largestBatch) {
    const auto refuse = [&](const std::string &why) {
        services_.showMessage("The data file " + inQuotes(fileName) + " " + why +
                              " Choose another name or folder.");
        return false;
    };
    // A pipe, a socket or a device would take the data somewhere else, or
    // block the window until something reads it: only plain files are used.
    struct stat status {};
    if (::stat(fileName.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode))
            return refuse(notAPlainFile(status.st_mode));
        // A stopped run's file may still be written; this program's own
        // is waited for here, another's when it is locked.
        LineWriter::awaitBackgroundClose(status.st_dev, status.st_ino);
    }
    if (isForeignSharedSymlink(fileName))
        return refuse(foreignSymlinkReason);

    // Not emptied yet: another run may be writing it. Opening never blocks,
    // even on a pipe put there since the check.
    errno = 0;
    const int fd =
        ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return refuse("cannot be created: " + systemReason(errno) + ".");
    const auto refuseOpen = [&](const std::string &why) {
        ::close(fd);
        return refuse(why);
    };
    if (::fstat(fd, &status) != 0)
        return refuseOpen("cannot be created: " + systemReason(errno) + ".");
    if (!S_ISREG(status.st_mode))
        return refuseOpen(notAPlainFile(status.st_mode));
    const std::optional<int> mark = lockDataFile(fd);
    if (!mark) {
        if (errno == EWOULDBLOCK)
            return refuseOpen("is being written by another run; wait until that run has ended, "
                              "or use another file.");
        return refuseOpen("cannot be locked for writing: " + systemReason(errno) + ".");
    }
    const auto refuseLocked = [&](const std::string &why) {
        if (*mark >= 0)
            ::close(*mark);
        return refuseOpen(why);
    };
    // Emptied once, and only when it holds data (cutting an empty file
    // makes some file systems write it back at close), by the writer: a
    // file of gigabytes takes a tenth of a second and more to cut, which
    // the run, and an Abort, need not wait for.
    if (::fstat(fd, &status) != 0)
        return refuseLocked("cannot be created: " + systemReason(errno) + ".");
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return refuseLocked("cannot be created: " + systemReason(errno) + ".");

    file_.start(fd, *mark, static_cast<std::uint64_t>(largestBatch), status.st_size > 0);
    fileName_ = fileName;
    pending_.clear();
    pending_.reserve(fileBufferSize + (fileBufferSize >> 2));
    return true;
}

void RunDataFiles::writeHeaderBlock(const RunParameters &p) {
    writeLine("Tarnwick Version 2.0");
    writeLine("May 1998");
    writeLine(dateText(services_.today())); // read anew for each file
    writeLine("Corral Radius: " + p.corralradiusText + " nm");
    writeLine("Diffusion Coefficient: " + p.diffcoefText + " nm/s");
    writeLine("Initial Concentration: " + numberText(p.conc) + " molecules/nm");
    writeLine("Refill Flux: " + p.refillfluxText + " molecules/s");
    writeLine("Time Allowed: " + p.tmaxText + " s");
    writeLine("Time Increment: " + p.tincText + " s");
    writeLine("Crystal Density: " + p.xtaldensityText + " molecules/nm");
    writeLine(" ");
}

void RunDataFiles::writeLine(std::string_view text) {
    if (!file_.isOpen())
        return;
    pending_.append(text);
    pending_.append("\r\n");
    if (pending_.size() >= fileBufferSize)
        flush();
}

void RunDataFiles::flush(Wait wait, const StopSignal *stop) {
    if (!file_.isOpen())
        return;
    std::size_t handed = 0;
    const int error =
        wait == Wait::yes ? file_.write(pending_) : file_.post(pending_, stop, handed);
    if (error == 0 && wait == Wait::no && handed < pending_.size()) {
        // Stopped: the rest waits for the close, which hands it over (Quit)
        // or cuts the file back to the section's start.
        pending_.erase(0, handed);
        handedInPart_ = true;
        return;
    }
    pending_.clear();
    gatheringSince_.reset();
    if (error != 0)
        fail(error);
}

void RunDataFiles::fail(int error) {
    lastError_ = error;
    // A writer that ended asks for no disk space, only another try.
    if (failureMessage_.empty())
        failureMessage_ =
            "Writing the data file " + inQuotes(fileName_) + " failed: " +
            (file_.writerEnded().empty() ? systemReason(error) : file_.writerEnded()) +
            ". The file keeps every complete line written before the failure; " +
            (file_.writerEnded().empty()
                 ? "free some space or choose another folder and calculate again."
                 : "calculate again.");
    closeFile();
}

void RunDataFiles::closeFileChecked() {
    if (!file_.isOpen())
        return;
    flush(Wait::no); // the close waits for the lines and the close at once
    if (!file_.isOpen())
        return; // the flush failed and closed it
    if (const int error = file_.close(); error != 0)
        fail(error);
}

void RunDataFiles::closeFile() {
    (void)file_.close(); // after a failure or on the way out: nothing left to report
    pending_.clear();
}

} // namespace tarnwick
