#pragma once

#include "output/PlatformServices.h"
#include "output/RunSize.h"

#include <optional>
#include <string>

namespace tarnwick::cli {

// A data file that cannot be used, raised at the boundary so that the
// writer's ask-again loops end instead of asking a terminal for ever.
struct DataFileError {
    std::string fileName;
    std::string reason;
    bool namesFile = false; // the reason is the writer's sentence, which names the file
};

// The desktop services for a run without a window: the save dialog answers
// with the name given on the command line for the file it asks for, there
// are no boxes and no pointer, and the date is the local one.
class CommandLineServices : public PlatformServices {
  public:
    CommandLineServices(std::string profilePath, std::string areaPath, bool assumeYes = false);

    // Whether files that may not fit the disk are written: --yes.
    bool askYesNo(const std::string &text) override;

    // The writer reports a file it could not create or write and asks again;
    // the next dialog then throws DataFileError with this text.
    void showMessage(const std::string &text) override;
    // Checks that the next file can be created before handing it over, so a
    // folder that does not exist is reported with the system's reason.
    std::string showSaveDialog(DataFile file, const std::string &filter,
                               const std::string &fileName) override;
    void setBusyPointer(bool busy) override;
    CalendarDate today() override;

    // The file the writer was last given.
    const std::string &currentFile() const { return current_; }

  private:
    std::string profilePath_;
    std::string areaPath_;
    std::string current_;
    std::string reported_;
    bool assumeYes_ = false;
};

// Why files of this size, written as fileName and beside it, do not fit its
// disk, or may not unless assumeFits, in the command line's words with the
// sizes; nothing when they fit or the free space cannot be told.
std::optional<std::string> diskShortageText(const std::string &fileName, const RunSize &size,
                                            bool assumeFits);

} // namespace tarnwick::cli
