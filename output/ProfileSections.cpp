#include "output/ProfileSections.h"

#include "output/DataFileLayout.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <new>
#include <thread>
#include <utility>

namespace tarnwick::datafile {
namespace {

// A section's lines, to be read on a thread of its own.
struct SectionRead {
    int xoffset = 0;
    std::uint64_t lineBefore = 0; // the line before the section's first
    std::string text;
    std::optional<OffsetProfile> section;
    std::string columnHeader;
    std::optional<LineFault> fault;
    std::thread thread;

    void read(const OffsetProfile *first, const std::string &firstHeader) {
        try {
            LineSource source(text, lineBefore);
            LayoutReader reader(source);
            section = reader.readSection(xoffset, first, firstHeader, columnHeader);
        } catch (const LineFault &f) {
            fault = f;
        } catch (const std::bad_alloc &) {
            fault = LineFault{lineBefore + 1, "there is not enough memory to read this section"};
        }
        text = std::string(); // its memory is no longer needed
    }
};

// The sections under way, taken into the data in the file's order.
class SectionReads {
  public:
    SectionReads(ProfileData &data, int threads) : data_(data), threads_(std::max(1, threads)) {}
    ~SectionReads() {
        for (const std::unique_ptr<SectionRead> &job : running_)
            job->thread.join();
    }
    SectionReads(const SectionReads &) = delete;
    SectionReads &operator=(const SectionReads &) = delete;

    void readNow(SectionRead &job) {
        job.read(first(), firstHeader_);
        take(job);
    }

    void start(std::unique_ptr<SectionRead> job) {
        if (threads_ == 1) {
            readNow(*job);
            return;
        }
        while (static_cast<int>(running_.size()) >= threads_ && !stopped_)
            takeOldest();
        if (stopped_)
            return;
        SectionRead *j = job.get();
        const OffsetProfile *firstSection = first();
        const std::string *firstHeader = &firstHeader_;
        j->thread =
            std::thread([j, firstSection, firstHeader] { j->read(firstSection, *firstHeader); });
        running_.push_back(std::move(job));
    }

    // Whether a section has ended the reading: a fault, or the aborted end.
    bool stopped() const { return stopped_; }

    // Waits for every section under way; throws the first fault.
    void finish() {
        while (!running_.empty())
            takeOldest();
        if (fault_) {
            const LineFault f = std::move(*fault_);
            fault_.reset();
            throw f;
        }
    }

  private:
    const OffsetProfile *first() const {
        return data_.sections.empty() ? nullptr : &data_.sections.front();
    }

    void takeOldest() {
        std::unique_ptr<SectionRead> job = std::move(running_.front());
        running_.pop_front();
        job->thread.join();
        take(*job);
    }

    void take(SectionRead &job) {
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

    ProfileData &data_;
    int threads_;
    std::deque<std::unique_ptr<SectionRead>> running_;
    std::optional<LineFault> fault_;
    std::string firstHeader_; // the column header of xoffset 0
    bool stopped_ = false;
};

} // namespace

ProfileData readProfileSections(LineSource &in, int threads, bool cutShort) {
    LayoutReader layout(in);
    ProfileData data;
    data.header = layout.readHeader();
    const int offsets = data.header.offsetCount;
    data.sections.reserve(static_cast<std::size_t>(offsets)); // sections[0] stays put
    SectionReads reads(data, threads);
    try {
        for (int x = 0;; ++x) {
            auto job = std::make_unique<SectionRead>();
            job->xoffset = x;
            job->lineBefore = in.lineNumber();
            if (!layout.gatherSection(job->text)) {
                reads.finish(); // the last section read may be the aborted one
                if (x == offsets || data.abortedOffset || (cutShort && x > 0))
                    break;
                throw LineFault{in.lineNumber() + 1,
                                "expected the section of xoffset = " + std::to_string(x) +
                                    ": a corral radius of " + data.header.corralradius +
                                    " nm gives " + std::to_string(offsets) +
                                    " offsets, and the file ends after " + std::to_string(x) +
                                    " of them"};
            }
            if (x == offsets) {
                LineSource extra(job->text, job->lineBefore);
                const std::string_view line = *extra.next();
                faultAt(extra.lineNumber(),
                        "expected the end of the file after the section of the last offset, "
                        "xoffset = " +
                            std::to_string(offsets - 1) + found(line));
            }
            // Every later section is checked against the first.
            if (x == 0)
                reads.readNow(*job);
            else
                reads.start(std::move(job));
            if (reads.stopped())
                break;
        }
    } catch (const LineFault &) {
        reads.finish(); // a fault in an earlier section comes first
        throw;
    }
    reads.finish();
    return data;
}

} // namespace tarnwick::datafile
