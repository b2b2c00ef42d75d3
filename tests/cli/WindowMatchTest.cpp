// The window and tarnwick-run given the same nine texts: the same data files
// byte for byte (the date line aside), the same normalised texts, result
// texts and closing caption, and the same refusals.
#include "FormFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Position ties everything together: the same index picks a row's text, the window's field and the
// command-line option. The nine start-up texts in sameRun_data must stay in this order.
const QStringList fieldOrder = {"corralradius", "diffcoef",    "conc",      "refillflux", "tinc",
                                "tmax",         "xtaldensity", "savetheta", "savetime"};

// The file's bytes but for its third line, the date.
std::string withoutDate(const std::string &contents) {
    std::size_t at = 0;
    for (int line = 0; line < 2 && at != std::string::npos; ++line)
        at = contents.find("\r\n", at) + 2;
    const std::size_t end = contents.find("\r\n", at);
    if (at == std::string::npos || end == std::string::npos)
        return contents;
    // Only the date's own characters go; its line end stays. For "a\r\nb\r\n99/8/18\r\nc", at is 6
    // and end is 13, which leaves "a\r\nb\r\n\r\nc", so a difference in the number of lines still
    // shows.
    return contents.substr(0, at) + contents.substr(end);
}

} // namespace

// QtTest calls sameRun once for each row of sameRun_data, and each call opens its own fixture and
// starts its own process.
class WindowMatchTest : public QObject {
    Q_OBJECT

  private slots:
    void sameRun_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("refused");
        const QStringList start = {"10", "10000000", "0.01", "0.00125", "30", "300", "3", "1", "1"};
        const auto with =
            [&start](std::initializer_list<std::pair<const char *, const char *>> changes) {
                // Works on a copy, so a change made for one row doesn't reach the next.
                QStringList texts = start;
                for (const auto &[name, text] : changes)
                    texts[fieldOrder.indexOf(name)] = text;
                return texts;
            };
        QTest::newRow("start-up texts") << start << false;
        QTest::newRow("typed in exponent form")
            << with({{"corralradius", "1e1"}, {"diffcoef", "1E7"}, {"conc", "1e-2"}}) << false;
        QTest::newRow("17 digits, blanks around")
            << with({{"tinc", " 30.000000000000001 "}, {"conc", "0.010000000000000009"}}) << false;
        // With tinc at 30, a tmax of 105 is 3.5 steps, so radius, step count and direction
        // interval all land on a half, where two rounding rules would part.
        QTest::newRow("radius 2.5, halves of steps and directions")
            << with({{"corralradius", "2.5"}, {"tmax", "105"}, {"savetheta", "2.5"}}) << false;
        QTest::newRow("radius 10.7, every 3rd time point")
            << with({{"corralradius", "10.7"}, {"savetime", "3"}, {"refillflux", "0.5"}}) << false;
        QTest::newRow("negative intervals and rates")
            << with({{"savetheta", "-5"}, {"savetime", "-1"}, {"diffcoef", "-1e5"}}) << false;
        QTest::newRow("no direction written")
            << with({{"savetheta", "200"}, {"corralradius", "5"}}) << false;
        QTest::newRow("refused: tinc 0") << with({{"tinc", "0"}}) << true;
        QTest::newRow("refused: density 0") << with({{"xtaldensity", "0"}}) << true;
        QTest::newRow("refused: radius below 1") << with({{"corralradius", "0.5"}}) << true;
    }

    void sameRun() {
        QFETCH(QStringList, texts);
        QFETCH(bool, refused);

        FormFixture fx;
        QVERIFY(fx.open());
        for (qsizetype i = 0; i < fieldOrder.size(); ++i)
            fx.set(qPrintable(fieldOrder[i]), texts[i]);
        // The file names must be in place before the click, because the run asks for them while it
        // handles it. The messages are read straight afterwards, which relies on the click
        // returning only once the run has ended or been refused.
        fx.services.names = {fx.path("window-profile.dat"), fx.path("window-area.dat")};
        QTest::mouseClick(fx.control("Calculate"), Qt::LeftButton);
        QVERIFY(!fx.services.messages.empty());
        const QString windowMessage = QString::fromStdString(fx.services.messages.back());

        QStringList arguments;
        // Name and text travel as one argument, and QProcess uses no shell, so a value such as
        // "-5" can't be taken for an option and the blanks around " 30.000000000000001 " survive.
        for (qsizetype i = 0; i < fieldOrder.size(); ++i)
            arguments << "--" + fieldOrder[i] + "=" + texts[i];
        arguments << "--json"
                  << "--profile" << QString::fromStdString(fx.path("cli-profile.dat")) << "--area"
                  << QString::fromStdString(fx.path("cli-area.dat"));
        QProcess cli;
        cli.start(TARNWICK_RUN, arguments);
        // This also fails when the program can't be started.
        QVERIFY(cli.waitForFinished(60000));
        const QString cliError = QString::fromUtf8(cli.readAllStandardError());

        if (refused) {
            QCOMPARE(cli.exitCode(), 2);
            QVERIFY2(windowMessage.startsWith("Invalid Data\n\n"), qPrintable(windowMessage));
            // The reason after the window's heading must be the very end of the command line's
            // error. What stands between the program name and the reason is left open.
            const QString reason = windowMessage.mid(QString("Invalid Data\n\n").size());
            QVERIFY2(cliError.startsWith("tarnwick-run: ") &&
                         cliError.endsWith(": " + reason + "\n"),
                     qPrintable(cliError));
            QVERIFY(!QFile::exists(QString::fromStdString(fx.path("cli-profile.dat"))));
            return;
        }
        QCOMPARE(cli.exitCode(), 0);
        QCOMPARE(cliError, QString());
        QCOMPARE(windowMessage, QString("Calculation Complete"));
        const QJsonObject result = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
        QCOMPARE(result["caption"].toString(), windowMessage);
        // The JSON keys are the names of the window's controls, so one name reads both sides.
        for (const char *name : {"txtmostprob", "txtmarea", "txtm2prob", "txtm2area"})
            QCOMPARE(result[name].toString(), fx.text(name));
        const QJsonObject parameters = result["parameters"].toObject();
        // The fields are read after the run, so the comparison is with what the window shows by
        // then, not with the row's typed text.
        for (const QString &name : fieldOrder)
            QCOMPARE(parameters[name].toString(), fx.text(qPrintable(name)));

        for (const char *file : {"profile.dat", "area.dat"}) {
            const std::string window =
                fileContents(fx.path((std::string("window-") + file).c_str()));
            const std::string cliFile = fileContents(fx.path((std::string("cli-") + file).c_str()));
            // Two empty or barely started files would otherwise count as a match.
            QVERIFY(window.size() > 100);
            QVERIFY2(withoutDate(window) == withoutDate(cliFile), file);
        }
    }
};

// The class is defined in this source file, so the moc output for Q_OBJECT has to be included here
// as well.
QTEST_MAIN(WindowMatchTest)
#include "WindowMatchTest.moc"
