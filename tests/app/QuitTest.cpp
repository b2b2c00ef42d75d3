// Quit ends the program's event loop, also from inside a running calculation,
// with the first data file closed on complete lines and no message.

#include "FormFixture.h"

#include <QMenuBar>
#include <QTimer>
#include <QtTest>

using namespace tarnwick;
using namespace tarnwick::testing;

// Starts the real event loop, quits by one of several routes, idle or in the middle of a
// calculation, and checks that the loop returns normally. Work is queued before the loop starts: a
// zero timer begins the run or quits, and the yield callback quits from inside the run. Afterwards
// the data file shows where the run stopped.
class QuitTest : public QObject {
    Q_OBJECT

  private slots:
    void quitLeavesTheEventLoop_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("duringRun");
        QTest::newRow("Quit button, no run") << "button" << false;
        QTest::newRow("Quit button during a run") << "button" << true;
        QTest::newRow("menu command during a run") << "menu" << true;
        QTest::newRow("Alt+Q during a run") << "alt" << true;
        QTest::newRow("closing the window during a run") << "close" << true;
    }
    void quitLeavesTheEventLoop() {
        QFETCH(QString, how);
        QFETCH(bool, duringRun);
        FormFixture fx;
        QVERIFY(fx.open());
        fx.services.names = {fx.path("profile.dat"), fx.path("area.dat")};
        const auto quit = [&] {
            if (how == "button")
                QTest::mouseClick(fx.control("Quit"), Qt::LeftButton);
            else if (how == "menu")
                fx.form->findChild<QAction *>("mnuQuit")->trigger();
            else if (how == "alt")
                QTest::keyClick(fx.form.get(), Qt::Key_Q, Qt::AltModifier);
            else
                fx.form->close();
        };
        long yields = 0;
        // Testing for exactly 2000 makes the quit happen once.
        fx.onYield([&](long n) {
            yields = n;
            if (n == 2000)
                quit();
        });
        // Fires only once exec() is running, so quitting has a loop to end.
        QTimer::singleShot(0, fx.form.get(), [&] {
            if (duringRun)
                QTest::mouseClick(fx.control("Calculate"), Qt::LeftButton);
            else
                quit();
        });
        bool timedOut = false;
        // If quitting fails, exit code 2 ends the loop instead of leaving the test hanging.
        QTimer::singleShot(20000, fx.form.get(), [&] {
            timedOut = true;
            QCoreApplication::exit(2);
        });

        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!timedOut);
        QVERIFY(!fx.form->isVisible());
        QVERIFY(fx.services.messages.empty());
        QVERIFY(!fx.services.busy());
        if (!duringRun)
            return;
        // No yield followed the one that quit, so the run stopped there.
        QCOMPARE(yields, 2000L);
        // The first offset's section and the next offset's first two lines.
        const DataLines profile = dataLines(fileContents(fx.path("profile.dat")));
        QVERIFY(profile.complete);
        // With 197 lines, the blank one is at index 196 and "xoffset = 1" at 195.
        QCOMPARE(profile.lines.size(), std::size_t{11 + 184 + 2});
        QCOMPARE(profile.lines.back(), std::string(" "));
        QCOMPARE(profile.lines[profile.lines.size() - 2], std::string("xoffset = 1"));
        QCOMPARE(fx.services.dialogFileNames.size(), std::size_t{1});
    }
};

QTEST_MAIN(QuitTest)
#include "QuitTest.moc"
