#pragma once

#include "common/ProgramAbout.h"

#include <QStringList>

#include <optional>

namespace tarnwick {

// What the command line asks of the window program.
struct ProgramRequest {
    // Set when the program ends at once with this status: --help or --version
    // answered, or an option it does not know refused.
    std::optional<int> exitStatus;
    // The data files to show in the results window, as absolute paths.
    QStringList dataFiles;
};

// Reads the command line before anything opens the display, so that --help,
// --version and a refused option work without a graphical session. Qt's own
// options, such as -platform and -style, are left to Qt.
ProgramRequest readCommandLine(int argc, char **argv, const char *programName);

// The release and the build, as the About box shows them beside licenceNotice().
const char *programVersion();
const char *buildDescription();

} // namespace tarnwick
