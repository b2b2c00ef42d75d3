#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::cli {

// Makes a study run's folder ready for its files: created when missing,
// and refused (the reason returned) when it is a link or another user owns
// it or anybody may write in it, since links planted there would be written
// through. The names given, the files of an earlier try and their part
// names, are removed (a planted link goes, not what it points at). Empty
// when the folder is ready.
std::string prepareRunFolder(const std::filesystem::path &dir,
                             const std::vector<std::filesystem::path> &stale);

} // namespace tarnwick::cli
