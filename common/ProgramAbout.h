#pragma once

// What every program says about itself in the GNU manner: the version with
// its copyright and licence, where to report bugs, where the documentation
// is; and the check that this reached standard output.

#include <string>
#include <string_view>

namespace tarnwick {

// "3.0.0": the release, the same in every program, the Python module and the package.
const char *releaseVersion();
// The git commit of a development build, such as "2d94073-dirty"; empty for a
// release or package build.
const char *sourceCommit();
const char *homePage();
const char *bugReportAddress();
// The copyright and licence, four lines without a line end after the last.
const char *licenceNotice();
// The folder of the installed documentation, such as "/usr/share/doc/tarnwick".
const char *documentationFolder();

// --version: "PROGRAM (Tarnwick) 3.0.0", the copyright and licence, the
// commit of a development build, and the bug address and home page.
std::string versionText(std::string_view program);
// The closing lines of --help: "Report bugs to: <...>", "Tarnwick home page: <...>".
std::string bugReportText();

// Flushes standard output. When what was written there did not get out (a
// full disk, a closed pipe), says "PROGRAM: write error: REASON" on standard
// error and returns 1; otherwise returns status.
int finishStandardOutput(std::string_view program, int status);

} // namespace tarnwick
