#pragma once

#include <optional>

namespace tarnwick {

// Answers --help and --version on standard output before anything opens the
// display, so both work without a graphical session. Returns the exit status
// when one of them was answered, nothing when the window is to open. Other
// arguments are left to Qt, which takes its own options such as -platform.
std::optional<int> answerCommandLine(int argc, char **argv, const char *programName);

// The version line, the licence and the build, as --version and the About
// box show them.
const char *programVersion();
const char *licenceNotice();
const char *buildDescription();

} // namespace tarnwick
