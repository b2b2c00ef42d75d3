#include "cli/RunFolder.h"

#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::cli {

std::string prepareRunFolder(const std::filesystem::path &dir,
                             const std::vector<std::filesystem::path> &stale) {
    // A folder made here is new, so nothing of before is in it; the runs of
    // a study make theirs side by side in one folder, whose lock each
    // lookup and each made folder takes.
    const bool made = ::mkdir(dir.c_str(), 0777) == 0;
    std::error_code error;
    if (!made)
        std::filesystem::create_directories(dir, error);
    if (error)
        return dir.string() + ": " + error.message();
    struct stat folder {};
    if (::lstat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        folder.st_uid != ::geteuid() || (folder.st_mode & S_IWOTH) != 0)
        return dir.string() + ": the run folder is a link, or another user owns it or anybody may "
                              "write in it, and "
                              "could have put links there; remove it or choose another --out";
    if (!made)
        for (const std::filesystem::path &name : stale)
            std::filesystem::remove(dir / name, error);
    return {};
}

} // namespace tarnwick::cli
