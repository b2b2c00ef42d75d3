// SIGTERM, SIGINT and SIGHUP end the program as Quit does, with the status
// 128 + the signal: sent to the real program before a run, and to a child
// program running a long calculation while it waits in the save dialog,
// while it computes, while a field check's box holds it, and while it writes
// an offset's section.

#include "FormFixture.h"

#include <QProcess>
#include <QThread>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/types.h>
#include <unistd.h>

using namespace tarnwick::testing;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto patience = std::chrono::seconds(60); // the sanitizer build is slow to start
constexpr int linesPerSection = 2 + 1 + 180 + 1;    // savetheta 1: every direction

std::uintmax_t sizeOf(const QString &file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file.toStdString(), error);
    return error ? 0 : size;
}

// Whether the process has handlers of its own for the three signals, as
// /proc tells: once it has, a signal sent reaches them.
bool catchesQuitSignals(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("SigCgt:"))
            continue;
        const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
        const auto bit = [](int signal) { return 1ULL << (signal - 1); };
        const unsigned long long needed = bit(SIGTERM) | bit(SIGINT) | bit(SIGHUP);
        return (caught & needed) == needed;
    }
    return false;
}

template <class Condition> bool waitFor(Condition condition) {
    const auto end = Clock::now() + patience;
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        QThread::usleep(50);
    }
    return true;
}

} // namespace

class SignalQuitTest : public QObject {
    Q_OBJECT

    // Sends the signal and tells whether the program then ended by itself,
    // with the status that names the signal; justSent runs right after.
    static bool endedWithStatus(QProcess &program, int signal,
                                const std::function<void()> &justSent = {}) {
        // To the program's whole process group, as a terminal sends Ctrl+C
        // and its hangup.
        if (::kill(-static_cast<pid_t>(program.processId()), signal) != 0)
            return false;
        if (justSent)
            justSent();
        if (!program.waitForFinished(static_cast<int>(patience / std::chrono::milliseconds(1)))) {
            qWarning("the program did not end");
            return false;
        }
        if (program.exitStatus() != QProcess::NormalExit) {
            qWarning("the program was killed by the signal");
            return false;
        }
        if (program.exitCode() != 128 + signal) {
            qWarning("exit status %d", program.exitCode());
            return false;
        }
        return true;
    }

  private slots:
    void signalEndsTheProgram_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("moment");
        const std::pair<int, const char *> quitSignals[] = {
            {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
        for (const auto &[signal, name] : quitSignals)
            for (const char *moment : {"before a run", "in the save dialog", "during the sweep",
                                       "during a field check's box", "during a section write"})
                QTest::addRow("%s %s", name, moment) << signal << QString(moment);
    }
    void signalEndsTheProgram() {
        QFETCH(int, signal);
        QFETCH(QString, moment);
        QTemporaryDir dir;
        const QString profile = dir.filePath("profile.dat");
        const QString area = dir.filePath("area.dat");
        QProcess program;
        program.setChildProcessModifier([] { ::setpgid(0, 0); });
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setStandardOutputFile(QProcess::nullDevice());

        if (moment == "before a run") {
            program.start(TARNWICK_CORRAL, {});
            QVERIFY(program.waitForStarted());
            QVERIFY(waitFor([&] { return catchesQuitSignals(program.processId()); }));
            QVERIFY(endedWithStatus(program, signal));
            return;
        }
        if (moment == "in the save dialog") {
            const QString marker = dir.filePath("dialog-open");
            program.start(TARNWICK_SIGNAL_CHILD, {"dialog", marker});
            QVERIFY(program.waitForStarted());
            QVERIFY(waitFor([&] { return QFile::exists(marker); }));
            QVERIFY(endedWithStatus(program, signal));
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"dialog-open"});
            return;
        }

        // The rest run a long calculation. A signal during a section write
        // lands between two of its writes; the file's size right after the
        // signal tells whether it did, else the trial is repeated.
        const bool inBox = moment == "during a field check's box";
        const bool inWrite = moment == "during a section write";
        const QString marker = dir.filePath("box-open");
        std::string written;
        for (int trial = 1;; ++trial) {
            QFile::remove(profile);
            program.start(TARNWICK_SIGNAL_CHILD, inBox ? QStringList{"box", profile, area, marker}
                                                       : QStringList{"run", profile, area});
            QVERIFY(program.waitForStarted());
            // The header and the first offset's two lines come at once.
            QVERIFY(waitFor([&] { return sizeOf(profile) > 0; }));
            const std::uintmax_t opened = sizeOf(profile);
            if (inWrite)
                QVERIFY(waitFor([&] { return sizeOf(profile) > opened; }));
            else if (inBox)
                QVERIFY(waitFor([&] { return QFile::exists(marker); }));
            else
                QThread::msleep(20);
            std::uintmax_t signalledAt = 0;
            QVERIFY(endedWithStatus(program, signal, [&] { signalledAt = sizeOf(profile); }));
            written = fileContents(profile.toStdString());
            if (!inWrite)
                break;
            const std::size_t firstSectionEnd = written.find("xoffset = 1\r\n");
            if (firstSectionEnd != std::string::npos && signalledAt < firstSectionEnd) {
                qInfo("signalled inside a section write at trial %d", trial);
                break;
            }
            QVERIFY2(trial < 5, "no signal landed inside a section write in 5 trials");
        }

        // Complete lines only: the sections of the finished offsets and the
        // first two lines of the first offset not written, as Quit leaves
        // them; no second file.
        const DataLines lines = dataLines(written);
        QVERIFY(lines.complete);
        QVERIFY(lines.lines.size() >= 13);
        QCOMPARE((lines.lines.size() - 13) % linesPerSection, std::size_t{0});
        const std::size_t offsets = (lines.lines.size() - 13) / linesPerSection;
        QCOMPARE(lines.lines[lines.lines.size() - 2], "xoffset = " + std::to_string(offsets));
        QCOMPARE(lines.lines.back(), std::string(" "));
        QVERIFY2(offsets < 40, "the run was not stopped");
        // The section under way was finished; on one thread nothing more.
        if (inWrite)
            QVERIFY(qgetenv("TARNWICK_THREADS") == "1" ? offsets == 1 : offsets >= 1);
        QVERIFY(!QFile::exists(area));
    }
};

QTEST_MAIN(SignalQuitTest)
#include "SignalQuitTest.moc"
