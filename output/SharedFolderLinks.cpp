/*
 * Tells whether a path's last component is a link to refuse: lstat examines the link itself, stat
 * its folder, and a failure of either gives false.
 */
#include "output/SharedFolderLinks.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

bool isForeignSharedSymlink(const std::string &fileName) {
    struct stat link {};
    if (::lstat(fileName.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return false;
    // "/tmp/a" gives "/tmp/"; without a slash, npos + 1 wraps to 0.
    std::string folder = fileName.substr(0, fileName.find_last_of('/') + 1);
    if (folder.empty())
        folder = ".";
    struct stat place {};
    if (::stat(folder.c_str(), &place) != 0)
        return false;
    const bool shared = (place.st_mode & S_ISVTX) != 0 && (place.st_mode & S_IWOTH) != 0;
    return shared && link.st_uid != ::geteuid() && link.st_uid != place.st_uid;
}

} // namespace tarnwick
