#pragma once

#include "model/OffsetSweep.h"
#include "model/RunParameters.h"
#include "output/LineWriter.h"
#include "output/PlatformServices.h"
#include "output/ProfileSection.h"
#include "output/RunSize.h"
#include "output/StopSignal.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Writes the two tab-separated data files of a run: ProfileFile, the
// aggregate radius by direction and time for every offset, while the sweep
// runs (fed through the observer hooks), and AreaFile, the total area by time
// and offset, after a completed sweep. One object serves one run at a time.
//
// Calls of one run, in order: openProfileFile; the sweep's hooks;
// closeProfileFile; after a completed sweep only, writeAreaFile.
//
// A chosen file that cannot be created is reported through showMessage and
// the save dialog comes back. So is a failed write of AreaFile, whose rows are
// all still in memory. A write of ProfileFile that fails (its header goes out
// with the first offset's lines, so where the sections are waited for a full
// disk shows at offsetStarted, otherwise with the first section) keeps
// what the file already holds, closes it and makes failed() true; every
// further call is then a no-op. The caller checks failed() after every hook
// and after closeProfileFile, ends the run early and shows failureMessage()
// in place of its closing message.
class RunDataFiles : public SweepObserver {
  public:
    explicit RunDataFiles(PlatformServices &services);
    ~RunDataFiles() override;
    RunDataFiles(const RunDataFiles &) = delete;
    RunDataFiles &operator=(const RunDataFiles &) = delete;

    // Asks for ProfileFile until a name is given, creates it and writes the
    // header block. Starts the run's texts afresh.
    void openProfileFile(const RunParameters &p);
    // The same, judging the disk by the run's estimated size and the free
    // space freeDiskBytes tells for the chosen name (nothing: unknown).
    using FreeDiskBytes = std::function<std::optional<double>(const std::string &fileName)>;
    void openProfileFile(const RunParameters &p, const RunSize &size,
                         const FreeDiskBytes &freeDiskBytes);

    void offsetStarted(std::int16_t xoffset) override;
    void stepStarted(int step, float currentTime) override;
    void directionDone(int step, std::int16_t thetaIndex, float theta,
                       double aggregateRadius) override;
    void directionsDone(int step, std::int16_t first, std::int16_t last, const float *theta,
                        const double *aggregateRadius) override;
    void stepDone(int step, float currentTime, double totalArea) override;
    // Writes the offset's section of ProfileFile.
    void offsetDone(int xIndex, std::int16_t xoffset) override;

    // A one-thread sweep waits until each offset's section is in the file,
    // so that nothing shows an offset as written before it is. A program
    // that shows no such thing may hand the sections over and go on
    // growing, small ones gathered for up to 20 ms: a failed write then
    // shows a few offsets later, with the file the same.
    void setOffsetsAwaited(bool awaited) { offsetsAwaited_ = awaited; }

    // What the hooks of one offset do, for an offset grown apart (a worker of
    // a parallel sweep): its "xoffset" lines, its AreaFile column from the
    // step times and total areas (by step, from 0), and its section. Offsets
    // come in order. The lines are written while the caller goes on; a
    // failure shows in failed() at a later offset or at closeProfileFile.
    // When stop is given and set while the disk is catching up, nothing of
    // the offset is written and false comes back.
    bool writeGrownOffset(std::int16_t xoffset, const std::vector<float> &times,
                          const std::vector<double> &totalAreas, const ProfileSection &section,
                          const StopSignal *stop = nullptr);

    // Once the sweep has ended, completed or aborted. After an aborted
    // sweep the file may be closed in the background: the lines handed over
    // are still written, under the file's lock, but nobody waits for them
    // or for the disk; the program may even end meanwhile.
    enum class Closing { wait, inBackground };
    void closeProfileFile(Closing closing = Closing::wait);

    // The "xoffset" lines of the first offset a stopped parallel sweep did
    // not write, handed over at the close.
    void writeUnwrittenOffset(std::int16_t xoffset);

    // After a close in the background: the offsets whole in the file, when
    // the writer dropped lines handed over (a stopped run's writer finishes
    // only the write under way); nothing when every offset handed over is
    // in the file.
    std::optional<int> offsetsKept() const { return offsetsKept_; }

    // After a completed sweep and closeProfileFile: asks for AreaFile,
    // writes it whole and closes it.
    void writeAreaFile(const RunParameters &p);

    // Whether a write failed since openProfileFile; the message names the
    // file, the system's reason and what to do.
    bool failed() const { return !failureMessage_.empty(); }
    // Ends the run as failed for a reason of the machine's (memory, threads)
    // rather than of the files: the lines written so far stay, whole.
    void failRun(std::string message) {
        if (failureMessage_.empty())
            failureMessage_ = std::move(message);
    }
    std::string failureMessage() const { return failureMessage_; }
    // The system's error number of the latest failed write, 0 for none.
    int failureError() const { return lastError_; }
    // Why the writer process ended, when that failed the run; else empty.
    const std::string &writerEnded() const { return file_.writerEnded(); }

    // The names the two files were written under; empty until chosen.
    const std::string &profileFileName() const { return profileFileName_; }
    const std::string &areaFileName() const { return areaFileName_; }

  private:
    bool isSavedStep(int step) const;

    std::string chooseDataFile(DataFile file);
    // Opens the file for writing, emptied and locked against other writers;
    // reports and returns false when it cannot be used. largestBatch: about
    // the most bytes its lines go out in at once.
    bool createDataFile(const std::string &fileName, double largestBatch);
    void writeHeaderBlock(const RunParameters &p);
    // The "xoffset" lines of an offset and its AreaFile column header.
    // ofTheSweep: the lines start the offset's section in the whole run's
    // file, and their place is kept.
    void startOffset(std::int16_t xoffset, bool ofTheSweep = true);
    void writeLine(std::string_view text);
    // Hands the buffered lines to the system, so a full disk shows at once;
    // or, without waiting, to be written while the caller goes on.
    enum class Wait { yes, no };
    // With stop, returns once it is set, keeping the lines not handed over.
    void flush(Wait wait = Wait::yes, const StopSignal *stop = nullptr);
    // For a stopped run closed in the background whose offsets were not
    // awaited: the writer drops what it has not written, and the file is cut
    // back to the start of the first offset not whole in it, whose "xoffset"
    // lines end it.
    void dropUnwritten();
    // A section's lines, built where the writer reads them when they fit;
    // false when stop was set before they could be handed over.
    bool writeSection(const ProfileSection &section, Wait wait, const StopSignal *stop = nullptr);
    void fail(int error);
    // Closes the open file; a failing close is a failed write.
    void closeFileChecked();
    // Closes the open file after a failure or on the way out.
    void closeFile();

    PlatformServices &services_;

    // The system sees whole lines only: lines wait in pending_ and go out
    // together, so however the program ends the file never stops mid-line.
    LineWriter file_;
    std::string fileName_;
    std::string pending_;
    // When the sections gathered in pending_ began to gather.
    std::optional<std::chrono::steady_clock::time_point> gatheringSince_;
    std::string profileFileName_;
    std::string areaFileName_;
    std::string failureMessage_;
    int lastError_ = 0; // errno of the latest failed write

    std::optional<ProfileSection> section_; // the offset under way
    // Where each offset's "xoffset" lines start in ProfileFile.
    struct OffsetStart {
        std::uint64_t at;
        std::int16_t xoffset;
    };
    std::vector<OffsetStart> offsetStarts_;
    std::optional<int> offsetsKept_;
    bool handedInPart_ = false; // a section's lines, when a stop came meanwhile: the rest pending
    std::string areaColumnHeader_;
    std::vector<std::string> areaRows_; // by step, 0 unused
    bool firstOffset_ = true;
    bool offsetsAwaited_ = true;
};

} // namespace tarnwick
