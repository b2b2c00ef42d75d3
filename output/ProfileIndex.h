#pragma once

#include "output/DataFileReader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// Where each offset's section lies in a ProfileFile, found in one pass over
// the file without keeping its contents, so that a run of a gigabyte is
// shown while only the section on screen is in memory. Opening checks the
// header, the section of xoffset 0 and that the file holds the sections its
// corral radius gives; every other section is checked line by line when it
// is read, by the same reader and with the same messages and line numbers
// as reading the whole file.
class ProfileIndex {
  public:
    struct Section {
        std::uint64_t begin = 0;     // byte offset of its "xoffset = " line
        std::uint64_t size = 0;      // bytes, up to and with its closing " " line
        std::uint64_t firstLine = 0; // line number of its "xoffset = " line
        std::uint64_t lines = 0;
        bool closed = false; // ends with its " " line
    };

    // Bytes read so far and the file's size; false to stop reading.
    using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

    struct Opened;
    // With CutFiles::accept, a file cut short after at least one whole
    // section opens with those sections and summary().cut set.
    static Opened open(const std::string &fileName, const Progress &progress = {},
                       CutFiles cut = CutFiles::refuse);

    const std::string &fileName() const { return fileName_; }
    // The header, the section of xoffset 0 and whether the run was aborted.
    const ProfileData &summary() const { return summary_; }
    // The completed sections, xoffset 0 up.
    std::size_t sectionCount() const { return completed_; }
    std::uint64_t fileSize() const { return fileSize_; }

    // The section of xoffset x, read from the file and checked now.
    DataFileRead<OffsetProfile> readSection(std::size_t x) const;

  private:
    DataFileRead<ProfileData> readThrough(std::size_t x) const;

    std::string fileName_;
    std::string headerText_; // the header's lines as they stand
    std::vector<Section> sections_;
    std::uint64_t fileSize_ = 0;
    int offsetCount_ = 0; // as the corral radius gives; 0 when it cannot be read
    std::size_t completed_ = 0;
    ProfileData summary_;
};

struct ProfileIndex::Opened {
    std::optional<ProfileIndex> index;
    DataFileError error; // when index is empty and not cancelled
    bool cancelled = false;
};

} // namespace tarnwick
