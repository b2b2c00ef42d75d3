#pragma once

#include <string>

namespace tarnwick {

// The rule the kernel's protected_symlinks applies, kept where the kernel
// does not (fs.protected_symlinks = 0, as in many containers): in a sticky
// folder that anybody may write to, a symbolic link is followed only when
// it is the follower's own or the folder owner's. Anybody could have put it
// there, pointing at a file of the follower's.
bool isForeignSharedSymlink(const std::string &fileName);

// What a refusal of such a link says after the file's name.
inline constexpr const char *foreignSymlinkReason =
    "is a symbolic link of another user in a shared folder, which may point anywhere.";

} // namespace tarnwick
