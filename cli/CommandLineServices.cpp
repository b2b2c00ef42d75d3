#include "cli/CommandLineServices.h"

#include "output/SharedFolderLinks.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::cli {
namespace {

// The name the save dialog starts from; the writer asks again while it sees it.
constexpr const char *unnamedDataFile = "*.dat";

// Opens the file for writing without emptying it, and removes it again when
// the test alone created it: the writer creates it for real a moment later.
// Pipes, sockets and devices are left to the writer, which refuses them;
// opening one here could block or set a device going. A link another user
// put in a shared folder is refused before anything is made through it.
void checkCreatable(const std::string &fileName) {
    if (isForeignSharedSymlink(fileName))
        throw DataFileError{fileName, "The data file \"" + fileName + "\" " + foreignSymlinkReason,
                            true};
    struct stat status {};
    const bool existed = ::stat(fileName.c_str(), &status) == 0;
    if (existed && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
        return;
    struct stat link {};
    if (!existed && ::lstat(fileName.c_str(), &link) == 0)
        return; // the user's own dangling link: the writer makes its target
    // A name made here is made anew, never through a link put there since.
    const int flags = existed ? O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY
                              : O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    errno = 0;
    const int fd = ::open(fileName.c_str(), flags, 0666);
    if (fd < 0)
        throw DataFileError{fileName, errno != 0 ? std::strerror(errno) : "cannot be created",
                            false};
    ::close(fd);
    if (!existed)
        ::unlink(fileName.c_str());
}

} // namespace

CommandLineServices::CommandLineServices(std::string profilePath, std::string areaPath,
                                         bool assumeYes)
    : profilePath_(std::move(profilePath)), areaPath_(std::move(areaPath)), assumeYes_(assumeYes) {}

void CommandLineServices::showMessage(const std::string &text) {
    // The window's advice to pick another file has no place here.
    reported_ = text;
    for (const std::string_view advice :
         {" Choose another name or folder.", "; choose another name or folder."})
        if (reported_.size() >= advice.size() &&
            reported_.compare(reported_.size() - advice.size(), advice.size(), advice) == 0) {
            reported_.erase(reported_.size() - advice.size());
            if (advice.front() == ';')
                reported_ += '.';
        }
}

bool CommandLineServices::askYesNo(const std::string &text) {
    (void)text;
    return assumeYes_;
}

std::optional<std::string> diskShortageText(const std::string &fileName, const RunSize &size,
                                            bool assumeFits) {
    const std::optional<double> available = freeBytesFor(fileName);
    if (!available)
        return std::nullopt;
    const DiskRoom room = diskRoom(size, *available);
    if (room == DiskRoom::enough || (room == DiskRoom::uncertain && assumeFits))
        return std::nullopt;
    return fileName + ": the data files need about " +
           sizeText(size.profileFileBytes + size.areaFileBytes) + ", at most " +
           sizeText(size.profileFileMostBytes + size.areaFileMostBytes) + ", and " +
           sizeText(*available) + " is free there" +
           (room == DiskRoom::uncertain ? "; --yes writes them anyway" : "");
}

std::string CommandLineServices::showSaveDialog(DataFile file, const std::string &filter,
                                                const std::string &fileName) {
    (void)filter, (void)fileName;
    if (!reported_.empty())
        throw DataFileError{current_, reported_, true};
    current_ = file == DataFile::profile ? profilePath_ : areaPath_;
    checkCreatable(current_);
    // Both names are checked before the sweep, not the second after it.
    if (file == DataFile::profile && areaPath_ != profilePath_ && areaPath_ != unnamedDataFile)
        checkCreatable(areaPath_);
    // The same file under a name the writer does not take for "unnamed".
    if (current_ == unnamedDataFile)
        return std::string("./") + unnamedDataFile;
    return current_;
}

void CommandLineServices::setBusyPointer(bool busy) {
    (void)busy;
}

CalendarDate CommandLineServices::today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

} // namespace tarnwick::cli
