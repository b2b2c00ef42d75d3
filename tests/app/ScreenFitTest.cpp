// The window opens wholly on the screen: at its fixed place where that fits,
// moved up and left just enough where it does not.

#include "app/ScreenFit.h"
#include "FormFixture.h"

#include <QScreen>
#include <QtTest>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// The window at its fixed place: client area 406 x 500 at (87, 123) below a
// 23-pixel menu bar.
const QRect fixedPlace(87, 100, 406, 523);

} // namespace

class ScreenFitTest : public QObject {
    Q_OBJECT

  private slots:
    void keptOnScreen_data() {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("large screen: the fixed place")
            << fixedPlace << QRect(0, 0, 1920, 1080) << fixedPlace;
        QTest::newRow("screen just large enough")
            << fixedPlace << QRect(0, 0, 493, 623) << fixedPlace;
        QTest::newRow("800 x 600: up by 23")
            << fixedPlace << QRect(0, 0, 800, 600) << QRect(87, 77, 406, 523);
        QTest::newRow("1024 x 600 under a 27-pixel panel")
            << fixedPlace << QRect(0, 27, 1024, 573) << QRect(87, 77, 406, 523);
        QTest::newRow("narrow screen: left by 13")
            << fixedPlace << QRect(0, 0, 480, 1000) << QRect(74, 100, 406, 523);
        QTest::newRow("640 x 480: lower than the window")
            << fixedPlace << QRect(0, 0, 640, 480) << QRect(87, 0, 406, 523);
        QTest::newRow("320 x 240: the top-left corner")
            << fixedPlace << QRect(0, 0, 320, 240) << QRect(0, 0, 406, 523);
        QTest::newRow("smaller screen beside a left panel")
            << fixedPlace << QRect(48, 0, 300, 400) << QRect(48, 0, 406, 523);
        QTest::newRow("second screen to the left, short")
            << QRect(-1800, 100, 406, 523) << QRect(-1920, 0, 1920, 540)
            << QRect(-1800, 17, 406, 523);
        QTest::newRow("no screen area") << fixedPlace << QRect() << fixedPlace;
    }
    void keptOnScreen() {
        QFETCH(QRect, window);
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        QCOMPARE(tarnwick::keptOnScreen(window, available), expected);
    }

    // Run on screens of several sizes (see CMakeLists.txt): the real window
    // as it opens. The platform draws a thin frame round it.
    void windowOpensOnTheScreen() {
        FormFixture fx;
        QVERIFY(fx.open());
        const QSize screen = fx.form->screen()->availableGeometry().size();
        const QPoint client = fx.form->centralWidget()->mapToGlobal(QPoint(0, 0));
        const QRect frame = fx.form->frameGeometry();
        if (screen == QSize(800, 800)) { // the platform's own: the fixed place
            QCOMPARE(client, QPoint(87, 123));
        } else if (screen == QSize(640, 480)) { // up to the top edge, not left
            QCOMPARE(client.x(), 87);
            QCOMPARE(frame.top(), 0);
        } else if (screen == QSize(320, 240)) { // the top-left corner
            QCOMPARE(frame.topLeft(), QPoint(0, 0));
        } else {
            QFAIL(qPrintable(QString("no expectation for a %1 x %2 screen")
                                 .arg(screen.width())
                                 .arg(screen.height())));
        }
    }
};

QTEST_MAIN(ScreenFitTest)
#include "ScreenFitTest.moc"
