// Calculations through the window with the offsets grown on several
// threads: the same files, progress in offset order, and Abort, Quit,
// Print and Calculate served during the run.

#include "FormFixture.h"

#include <QTest>

#include <cstdlib>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Long enough to act during it: 40 offsets of 300 steps. The progress may
// pass several offsets between two looks, so the tests act at a share.
void setLongRun(const FormFixture &fx) {
    fx.set("corralradius", "40");
    fx.set("tinc", "1");
    fx.set("tmax", "300");
}

// The ProfileFile of a long run written by one thread, for comparison.
std::string oneThreadProfile() {
    FormFixture reference;
    if (!reference.open())
        return {};
    reference.services.names = {reference.path("profile.dat"), reference.path("area.dat")};
    setLongRun(reference);
    qputenv("TARNWICK_THREADS", "1");
    QTest::mouseClick(reference.control("Calculate"), Qt::LeftButton);
    qputenv("TARNWICK_THREADS", "4");
    return fileContents(reference.path("profile.dat"));
}

int percentOf(const QString &caption) {
    return caption.chopped(1).toInt();
}

} // namespace

class ParallelCalculationTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    QStringList captions; // lblpct each time it was seen to change

    void recordProgress() {
        if (captions.isEmpty() || captions.back() != fx->caption())
            captions << fx->caption();
    }
    void scriptFiles() { fx->services.names = {fx->path("profile.dat"), fx->path("area.dat")}; }

  private slots:
    void initTestCase() { qputenv("TARNWICK_THREADS", "4"); }
    void init() {
        fx = std::make_unique<FormFixture>();
        QVERIFY(fx->open());
        captions.clear();
    }
    void cleanup() { fx.reset(); }

    void defaultRunGivesTheGoldenFilesAndProgressInOrder() {
        scriptFiles();
        fx->onYield([this](long) { recordProgress(); });
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        recordProgress();
        QCOMPARE(fileContents(fx->path("profile.dat")), goldenFile("profile-defaults.dat"));
        QCOMPARE(fileContents(fx->path("area.dat")), goldenFile("area-defaults.dat"));
        QCOMPARE(fx->services.messages, std::vector<std::string>{"Calculation Complete"});
        QCOMPARE(fx->text("txtm2prob"), QString("  9"));
        QCOMPARE(captions.back(), QString("100%"));
        for (qsizetype i = 1; i < captions.size(); ++i)
            QVERIFY2(percentOf(captions[i - 1]) < percentOf(captions[i]),
                     qPrintable(captions.join(' ')));
        QCOMPARE(barFraction(fx->control<ProgressArea>("Picture1")), 1.0);
        QVERIFY(!fx->services.busy());
    }

    // The window sleeps in its event loop until the sweep tells of a written
    // section: about one wake per offset, however long an offset takes.
    void followedByTheSweepsNotificationNotByAClock() {
        scriptFiles();
        setLongRun(*fx);
        long wakes = 0;
        fx->onYield([&](long n) { wakes = n; });
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        QCOMPARE(fx->services.messages, std::vector<std::string>{"Calculation Complete"});
        QVERIFY2(wakes >= 1 && wakes <= 40 + 2, qPrintable(QString::number(wakes)));
    }

    // Abort once a few offsets are in the file: whole sections in offset
    // order, then the next offset's "xoffset" lines, as one thread leaves it.
    void abortLeavesWholeSectionsInOrder() {
        const std::string whole = oneThreadProfile();
        QVERIFY(!whole.empty());
        scriptFiles();
        setLongRun(*fx);
        bool aborted = false;
        fx->onYield([&](long) {
            if (!aborted && percentOf(fx->caption()) >= 10) {
                aborted = true;
                QTest::mouseClick(fx->control("AbortCalculation"), Qt::LeftButton);
            }
        });
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        QCOMPARE(fx->services.messages, std::vector<std::string>{"Calculation Aborted"});
        QCOMPARE(fx->services.dialogFileNames.size(), std::size_t{1});
        QCOMPARE(fx->caption(), QString("0%"));
        QCOMPARE(fx->text("txtmostprob"), QString());

        const std::string left = fileContents(fx->path("profile.dat"));
        const std::vector<std::string> lines = dataLines(left).lines;
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines.back(), std::string(" "));
        const std::string last = lines[lines.size() - 2];
        QVERIFY2(last.starts_with("xoffset = "), last.c_str());
        const std::string marker = last + "\r\n \r\n";
        const std::size_t at = whole.find(marker);
        QVERIFY(at != std::string::npos);
        QVERIFY(left == whole.substr(0, at + marker.size()));
        QVERIFY(std::stoi(last.substr(10)) >= 4); // 10% of 40 offsets were written
    }

    void quitDuringTheRunEndsItWithWholeLines() {
        scriptFiles();
        setLongRun(*fx);
        bool quit = false;
        fx->onYield([&](long) {
            if (!quit && percentOf(fx->caption()) >= 20) {
                quit = true;
                fx->quitBy("button");
            }
        });
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        QVERIFY(!fx->form->isVisible());
        QVERIFY(fx->services.messages.empty());
        QVERIFY(dataLines(fileContents(fx->path("profile.dat"))).complete);
        QVERIFY(!QFile::exists(QString::fromStdString(fx->path("area.dat"))));
    }

    void printAndCalculateDuringTheRun() {
        scriptFiles();
        setLongRun(*fx);
        std::size_t printedAtOnce = 0;
        bool asked = false;
        fx->onYield([&](long) {
            if (asked || percentOf(fx->caption()) < 10)
                return;
            asked = true;
            fx->set("conc", "0.5");
            QTest::mouseClick(fx->control("cmdPrint"), Qt::LeftButton);
            printedAtOnce = fx->printer.documents.size();
            QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton); // ignored
        });
        fx->set("conc", "0.02");
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        QVERIFY(asked);
        QCOMPARE(printedAtOnce, std::size_t{1});
        QCOMPARE(fx->printer.documents.front()[6],
                 std::string("  surface concentration (molecules/nm^2) = 2.00E-02"));
        QCOMPARE(fx->services.dialogFileNames.size(), std::size_t{2});
        QCOMPARE(fx->services.messages, std::vector<std::string>{"Calculation Complete"});
    }
};

QTEST_MAIN(ParallelCalculationTest)
#include "ParallelCalculationTest.moc"
