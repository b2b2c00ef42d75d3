/*
 * Turns the command line into a ProgramRequest that either ends the program with a status or lists
 * data files to show. readCommandLine registers the program's own options and Qt's with one
 * parser, parses once, and then answers help, version or a refusal itself. The helpers in the
 * unnamed namespace write those answers and return the exit status. The version and build texts
 * further down stand apart from the parsing, except that readCommandLine also gives the version to
 * Qt.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <string>

namespace tarnwick {

namespace {

// Status of a command line the program does not take, GNU style.
constexpr int refusedStatus = 2;

// The options QGuiApplication, QApplication and the X11 platform take
// themselves; they are passed on to Qt untouched.
const char *const qtValueOptions[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "geometry",
    "qwindowtitle",
    "title",
    "qwindowicon",
    "icon",
    "session",
    "display",
    "name",
    "visual",
    "style",
    "stylesheet",
    "qmljsdebugger",
};
// These take no value. An option in the wrong table would change how the next argument is read: as
// a value it is swallowed, otherwise it counts as a FILE.
const char *const qtFlagOptions[] = {
    "reverse", "testability", "widgetcount", "dograb", "nograb", "qdevel", "qdebug",
};

// Registers Qt's options only so that the parser does not refuse them; their values are not read
// here. In "-style fusion" the word fusion is taken as the option's value and does not end up
// among the data files.
void addQtOptions(QCommandLineParser &parser) {
    for (const char *name : qtValueOptions) {
        // Naming a value is what makes the parser expect one after the option.
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : qtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

QString usageLine(const char *programName) {
    return QStringLiteral("Usage: ") + QString::fromUtf8(programName) +
           QStringLiteral(" [options] [FILE]...");
}

int printHelp(const QCommandLineParser &parser, const char *programName) {
    // The usage line names the program, not the path it was started by.
    const QString help = parser.helpText();
    // Everything before the first newline of Qt's help is its own usage line. It is dropped and
    // the newline kept, so the replacement joins the rest directly.
    const QString text =
        usageLine(programName) + help.mid(help.indexOf(u'\n')) +
        QStringLiteral("\nThe data file formats and parameter studies are "
                       "described in\nfile-formats.md(.gz) and studies.md(.gz) in ") +
        QString::fromUtf8(documentationFolder()) + QStringLiteral("/.\n\n") +
        QString::fromStdString(bugReportText());
    std::fputs(text.toUtf8().constData(), stdout);
    return finishStandardOutput(programName, 0);
}

// Recasts the parser's message in the form of command line tools: "Unknown option 'foo'." becomes
// the program name, a colon and "unknown option 'foo'", followed by the usage line and a pointer
// to --help.
int refuse(const QCommandLineParser &parser, const char *programName) {
    QString reason = parser.errorText();
    if (reason.endsWith(u'.'))
        reason.chop(1);
    // An empty text has no first character to change, so the index is guarded.
    if (!reason.isEmpty())
        reason[0] = reason[0].toLower();
    const QString name = QString::fromUtf8(programName);
    const QString text = name + QStringLiteral(": ") + reason + u'\n' + usageLine(programName) +
                         QStringLiteral("\nTry '") + name +
                         QStringLiteral(" --help' for more information.\n");
    // Goes to the error stream, so output piped to another program does not receive the refusal.
    std::fputs(text.toUtf8().constData(), stderr);
    return refusedStatus;
}

} // namespace

const char *programVersion() {
    return releaseVersion();
}

#if defined(__clang__)
// Clang is tested for first because it defines __VERSION__ too. Both variants are string literals,
// which lets buildDescription join them to its text at compile time.
#define TARNWICK_COMPILER "clang " __clang_version__
#else
#define TARNWICK_COMPILER "g++ " __VERSION__
#endif

const char *buildDescription() {
    // Static, so the pointer returned below stays valid after the call; the caller must not free
    // it. The commit phrase is left out when sourceCommit() gives an empty text.
    static const std::string text =
        std::string("Built with Qt " QT_VERSION_STR " and " TARNWICK_COMPILER
                    ", " TARNWICK_BUILD_TYPE " build") +
        (*sourceCommit() != '\0' ? std::string(", from the source commit ") + sourceCommit()
                                 : std::string()) +
        ".";
    return text.c_str();
}

ProgramRequest readCommandLine(int argc, char **argv, const char *programName) {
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
        "printer. Data files named on the command line open in the results window.\n"
        "The window needs a graphical session; Qt's own options such as -platform and\n"
        "-style are passed on to Qt."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and licence and exit."));
    parser.addOption(help);
    parser.addOption(version);
    addQtOptions(parser);
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("A ProfileFile or an AreaFile of one run, or both, to show in the "
                       "results window."),
        QStringLiteral("[FILE]..."));
    // "-reverse", one of Qt's options, must not read as -r -e -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    ProgramRequest request;
    // parse() only reports failure through its result and errorText(), whereas process() would
    // print and end the program by itself.
    const bool understood = parser.parse(QCoreApplication::arguments());
    // An unknown option wins over --help and --version, since understood is then false. With both
    // of those given, help is answered.
    if (understood && parser.isSet(help))
        request.exitStatus = printHelp(parser, programName);
    else if (understood && parser.isSet(version)) {
        std::fputs(versionText(programName).c_str(), stdout);
        request.exitStatus = finishStandardOutput(programName, 0);
    } else if (!understood)
        request.exitStatus = refuse(parser, programName);
    else
        for (const QString &file : parser.positionalArguments())
            request.dataFiles << QFileInfo(file).absoluteFilePath();
    // If exitStatus is still empty, the program goes on to its window. File names were made
    // absolute without checking that the files exist: started in /data, "run/a.txt" becomes
    // "/data/run/a.txt".
    return request;
}

} // namespace tarnwick
