/*
 * Gathers the build's TARNWICK macros into functions, from which versionText and bugReportText
 * compose the closing and version messages. They only return text; finishStandardOutput is meant
 * to be called last, after the program has printed, because it judges everything sent to stdout so
 * far.
 */
#include "common/ProgramAbout.h"

#include "TarnwickVersion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarnwick {

const char *releaseVersion() {
    return TARNWICK_VERSION;
}

const char *sourceCommit() {
    return TARNWICK_SOURCE_COMMIT;
}

const char *homePage() {
    return TARNWICK_HOME_PAGE;
}

const char *bugReportAddress() {
    return TARNWICK_BUG_URL;
}

const char *documentationFolder() {
    return TARNWICK_DOC_DIR;
}

const char *licenceNotice() {
    return "Copyright (C) 2026 Tarnwick developers.\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.";
}

std::string versionText(std::string_view program) {
    std::string text =
        std::string(program) + " (Tarnwick) " + releaseVersion() + "\n" + licenceNotice() + "\n\n";
    // An empty commit drops the whole sentence; the blank line before the bug address stays, as it
    // ends the licence.
    if (*sourceCommit() != '\0')
        text += std::string("Built from the source commit ") + sourceCommit() + ".\n\n";
    return text + bugReportText();
}

std::string bugReportText() {
    return std::string("Report bugs to: <") + bugReportAddress() + ">\nTarnwick home page: <" +
           homePage() + ">\n";
}

int finishStandardOutput(std::string_view program, int status) {
    // A write that failed before (a stream flushed early) left its reason in
    // errno, and every later write fails for the same one.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return status;
    // Saved before the string work below, which may itself change errno.
    const int reason = errno;
    std::string message = std::string(program) + ": write error";
    if (reason != 0)
        message += std::string(": ") + std::strerror(reason);
    std::fputs((message + "\n").c_str(), stderr);
    // A lost output turns even status 0 into a failure.
    return 1;
}

} // namespace tarnwick
