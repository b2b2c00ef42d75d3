// The window as it opens: layout, start-up texts, focus and tab order.

#include "FormFixture.h"
#include "app/FormLayout.h"

#include <QFontInfo>
#include <QFrame>
#include <QMenuBar>
#include <QtTest>

using namespace tarnwick;
using namespace tarnwick::testing;

// All tests share one window, and Qt Test runs them in the order they are declared. Those that
// read the start-up state therefore come before tabOrder, which moves the focus.
class MainFormLayoutTest : public QObject {
    Q_OBJECT
    FormFixture fx;

  private slots:
    // If the window cannot be activated, Qt Test runs none of the tests below.
    void initTestCase() { QVERIFY(fx.open()); }

    void startUpTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Each pair is an object name and its text; the name also labels the row. The four result
        // fields start out empty.
        const char *rows[][2] = {
            {"corralradius", "10"},    {"diffcoef", "10000000"}, {"conc", "0.01"},
            {"refillflux", "0.00125"}, {"tinc", "30"},           {"tmax", "300"},
            {"xtaldensity", "3"},      {"savetheta", "1"},       {"savetime", "1"},
            {"txtmostprob", ""},       {"txtmarea", ""},         {"txtm2prob", ""},
            {"txtm2area", ""},
        };
        for (const auto &row : rows)
            QTest::newRow(row[0]) << row[0] << row[1];
    }
    void startUpTexts() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The converted name lives until the end of this statement, long enough for the lookup, so
        // its pointer must not be kept.
        QLineEdit *field = fx.field(name.toUtf8().constData());
        // The lookup gives null for an unknown name; without this check the next line would crash
        // instead of failing.
        QVERIFY(field);
        QCOMPARE(field->text(), expected);
    }

    void startUpState() {
        QCOMPARE(fx.caption(), QString("0%"));
        QCOMPARE(fx.focusName(), QString("Calculate"));
        QVERIFY(fx.services.messages.empty());
        QCOMPARE(fx.form->windowTitle(), QString("Tarnwick 3.0"));
        // Nothing drawn yet: the area shows only its background.
        QCOMPARE(barFraction(fx.control<ProgressArea>("Picture1")), 0.0);
    }

    // These rectangles are written out by hand and so also catch a wrong entry in the layout
    // table, which everyControlAtItsTwips takes as its reference.
    void geometry_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("pixels");
        // The twips of the layout divided by 15 (96 dpi).
        QTest::newRow("Label7") << "Label7" << QRect(48, 8, 49, 25);
        QTest::newRow("corralradius") << "corralradius" << QRect(16, 32, 89, 19);
        // QRect takes left, top, width and height. At 15 twips to the pixel, a left edge of 1680
        // twips comes to 112.
        QTest::newRow("Label4") << "Label4" << QRect(112, 80, 225, 17);
        QTest::newRow("savetime") << "savetime" << QRect(104, 232, 33, 19);
        QTest::newRow("AbortCalculation") << "AbortCalculation" << QRect(152, 272, 105, 25);
        QTest::newRow("Quit") << "Quit" << QRect(152, 304, 105, 25);
        QTest::newRow("Picture1") << "Picture1" << QRect(120, 344, 193, 33);
        QTest::newRow("Shape1") << "Shape1" << QRect(16, 448, 385, 41);
        QTest::newRow("lblmost") << "lblmost" << QRect(24, 456, 137, 25);
        QTest::newRow("txtm2area") << "txtm2area" << QRect(320, 456, 73, 25);
    }
    void geometry() {
        QFETCH(QString, name);
        QFETCH(QRect, pixels);
        QWidget *control = fx.control(name.toUtf8().constData());
        QVERIFY(control);
        QCOMPARE(control->geometry(), pixels);
    }

    void everyControlAtItsTwips() {
        for (const ControlSpec &entry : mainFormControls()) {
            QWidget *control = fx.control(entry.name);
            QVERIFY2(control, entry.name);
            QCOMPARE(control->geometry(), twipsRect(entry));
            // A geometry is relative to the parent, so the rectangle above means a place in the
            // client area only if the central widget is the parent.
            QCOMPARE(control->parentWidget(), fx.form->centralWidget());
        }
    }

    void clientAreaIsFixed() {
        QWidget *client = fx.form->centralWidget();
        QCOMPARE(client->size(), QSize(406, 500));
        // QRect's bottom() is the last row inside the rectangle, top + height - 1, so adding 1
        // gives the first row below the menu bar.
        QCOMPARE(client->y(), fx.form->menuBar()->geometry().bottom() + 1);
        // Equal minimum and maximum sizes are what makes Qt hold the window at one size.
        QCOMPARE(fx.form->minimumSize(), fx.form->maximumSize());
        fx.form->resize(800, 800);
        // Lets any layout work caused by the resize run before measuring.
        QCoreApplication::processEvents();
        QCOMPARE(client->size(), QSize(406, 500));
        QCOMPARE(fx.control("txtm2area")->geometry(), QRect(320, 456, 73, 25));
    }

    void clientAreaOpensAtItsPlace() {
        // Maps the client area's own corner to the screen, so the title and menu bars above it do
        // not shift the expected point.
        const QPoint origin = fx.form->centralWidget()->mapToGlobal(QPoint(0, 0));
        QCOMPARE(origin, QPoint(87, 123));
    }

    void captions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Label5") << "Label5"
                                << "Refilling Flux, molecules/nm^2*s";
        QTest::newRow("Label3") << "Label3"
                                << "Save 1 of every";
        QTest::newRow("lblmost") << "lblmost"
                                 << "Most probable annulus for nuclueation occurs at x =";
        QTest::newRow("Calculate") << "Calculate"
                                   << "Calculate";
        QTest::newRow("AbortCalculation") << "AbortCalculation"
                                          << "Abort";
        QTest::newRow("cmdPrint") << "cmdPrint"
                                  << "Print";
    }
    void captions() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QWidget *control = fx.control(name.toUtf8().constData());
        // Anything that is not a label is taken for a push button without a check, so a row may
        // name only these two kinds.
        if (auto *label = qobject_cast<QLabel *>(control))
            QCOMPARE(label->text(), caption);
        else
            QCOMPARE(qobject_cast<QPushButton *>(control)->text(), caption);
    }

    void labelsWrapAndTakeNoFocus() {
        const auto labels = fx.form->centralWidget()->findChildren<QLabel *>();
        // The search covers all levels below the central widget. Shape1 and Shape2 are plain
        // frames, not labels, and do not count.
        QCOMPARE(labels.size(), 18);
        for (const QLabel *label : labels) {
            QVERIFY2(label->wordWrap(), qPrintable(label->objectName()));
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);
            // A label with a buddy could pass the focus to a field through a shortcut in its text.
            QVERIFY(label->buddy() == nullptr);
        }
        // Two lines of the default font fit the two-line labels.
        const int twoLines = 2 * QFontMetrics(fx.control("Label13")->font()).height();
        // The two pixels allow the line spacing to exceed the label's height slightly.
        QVERIFY(twoLines <= fx.control("Label13")->height() + 2);
    }

    void headingFont() {
        const QFont font = fx.control("Label7")->font();
        QCOMPARE(font.pointSizeF(), 13.5);
        QCOMPARE(font.weight(), QFont::Normal);
        QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
        // Asks for the font actually found on the system, while the checks above read the one
        // requested.
        QCOMPARE(QFontInfo(font).styleHint(), QFont::SansSerif);
        // An ordinary label for comparison: the large size must not have spread to the whole
        // window.
        QVERIFY(fx.control("Label1")->font().pointSizeF() < 13.5);
    }

    void framesOutlineTheResultRows() {
        for (const char *name : {"Shape1", "Shape2"}) {
            auto *frame = fx.control<QFrame>(name);
            QCOMPARE(frame->frameShape(), QFrame::Box);
            QCOMPARE(frame->frameShadow(), QFrame::Plain);
            QCOMPARE(frame->focusPolicy(), Qt::NoFocus);
        }
        // The frames lie under the row they outline; the fields lie over the labels.
        const QObjectList z = fx.form->centralWidget()->children();
        QVERIFY(z.indexOf(fx.control("Shape2")) < z.indexOf(fx.control("Label13")));
        QVERIFY(z.indexOf(fx.control("Label13")) < z.indexOf(fx.control("txtmostprob")));
        QVERIFY(z.indexOf(fx.control("lblmost")) < z.indexOf(fx.control("txtm2prob")));
    }

    // The four commands lead the menu bar; the Help menu follows them.
    void menuBarHasFourCommands() {
        // Needs at least four actions; the ones after them are not examined.
        const QList<QAction *> actions = fx.form->menuBar()->actions().first(4);
        QStringList captions;
        QStringList names;
        for (const QAction *action : actions) {
            // A command acts at once when chosen, so it must not have a menu of its own.
            QVERIFY(action->menu() == nullptr);
            captions << action->text();
            names << action->objectName();
        }
        // The ampersand marks the letter used with Alt and is part of the action's text.
        QCOMPARE(captions, QStringList({"&Calculate", "&Abort", "&Print", "&Quit"}));
        QCOMPARE(names, QStringList({"mnucalc", "mnuAbort", "mnuPrint", "mnuQuit"}));
    }

    void tabOrder_data() {
        QTest::addColumn<bool>("forward");
        QTest::newRow("Tab") << true;
        QTest::newRow("Shift+Tab") << false;
    }
    void tabOrder() {
        QFETCH(bool, forward);
        // Starts at Calculate, which is given the focus below. AbortCalculation sits between
        // xtaldensity and savetheta, and Picture1 takes a stop of its own.
        const QStringList order{
            "Calculate",  "Quit",      "corralradius", "diffcoef",    "conc",
            "refillflux", "tinc",      "tmax",         "xtaldensity", "AbortCalculation",
            "savetheta",  "savetime",  "Picture1",     "txtmostprob", "txtmarea",
            "txtm2prob",  "txtm2area", "cmdPrint"};
        fx.control("Calculate")->setFocus(Qt::OtherFocusReason);
        QStringList visited{fx.focusName()};
        // One key for each of the 18 controls leads round the ring and back to Calculate, which
        // makes 19 names with the starting one.
        for (int i = 0; i < order.size(); ++i) {
            // The key goes to the control reached last, as it would for a user.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                            forward ? Qt::NoModifier : Qt::ShiftModifier);
            visited << fx.focusName();
        }
        QStringList expected{order.first()};
        if (forward) {
            // Calculate is already in the list, so mid(1) continues with Quit; the final entry is
            // the return to Calculate.
            expected << order.mid(1) << order.first();
        } else {
            // Backwards the ring runs from Calculate to cmdPrint, then up the list; the reversed
            // order already ends with Calculate, so nothing is added after it.
            for (auto it = order.crbegin(); it != order.crend(); ++it)
                expected << *it;
        }
        QCOMPARE(visited, expected);
        // Every input field was left once with its start-up text, and none of these was refused.
        QVERIFY(fx.services.messages.empty());
    }
};

QTEST_MAIN(MainFormLayoutTest)
#include "MainFormLayoutTest.moc"
