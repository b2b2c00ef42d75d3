/*
 * Answers the help and version options with a short-lived core application and a parser, then
 * returns 0, or returns nothing so that the caller can go on to open the window. The version,
 * licence and build texts come from functions of their own, so other callers can show the same
 * words.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>

#include <cstdio>

namespace tarnwick {

const char *programVersion() {
    return TARNWICK_VERSION;
}

const char *licenceNotice() {
    return "Copyright (C) 2026 Tarnwick developers.\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.";
}

#if defined(__clang__)
// Tested first because clang defines __VERSION__ as well.
#define TARNWICK_COMPILER "clang " __clang_version__
#else
#define TARNWICK_COMPILER "g++ " __VERSION__
#endif

const char *buildDescription() {
    // Adjacent literals are joined at compile time, so each macro here must expand to a string
    // literal.
    return "Built with Qt " QT_VERSION_STR " and " TARNWICK_COMPILER ", " TARNWICK_BUILD_TYPE
           " build.";
}

// The application object is gone when this returns, which leaves the caller free to create its
// own; Qt allows one at a time.
std::optional<int> answerCommandLine(int argc, char **argv, const char *programName) {
    // A core application only: it needs no display.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(programName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(programVersion()));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulates the growth of a two-dimensional aggregate inside a circular corral.\n"
        "The window takes the nine parameters of the model; Calculate sweeps the\n"
        "nucleation offset over every whole nm, writes the radius profiles (ProfileFile)\n"
        "and the areas (AreaFile) as tab-separated data files and shows the most\n"
        "probable offset for nucleation. Print sends a one-page report to the default\n"
        "printer. The window needs a graphical session; Qt's own options such as\n"
        "-platform and -style are passed on to Qt."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and licence and exit."));
    parser.addOption(help);
    parser.addOption(version);
    // "-reverse", one of Qt's options, must not read as -r -e -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Unlike process, parse neither exits nor prints on an unknown option, and its result is
    // ignored, so -platform and the like do not stop the program here.
    parser.parse(QCoreApplication::arguments());

    // Help wins when both options are given.
    if (parser.isSet(help)) {
        // The usage line names the program, not the path it was started by.
        const QString help = parser.helpText();
        // Everything from the first line break on is kept, so only Qt's own usage line is
        // replaced.
        const QString text = QStringLiteral("Usage: ") + QString::fromUtf8(programName) +
                             QStringLiteral(" [options]") + help.mid(help.indexOf(u'\n'));
        std::fputs(text.toUtf8().constData(), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        for (const char *text : {programName, " ", programVersion(), "\n", licenceNotice(), "\n"})
            std::fputs(text, stdout);
        return 0;
    }
    return std::nullopt;
}

} // namespace tarnwick
