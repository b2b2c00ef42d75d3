// What the desktop adds to the window: Ctrl+P and Ctrl+Q, the Help menu and
// its pages, the fields' tooltips, the icon and the menu entry.

#include "FormFixture.h"
#include "app/DesktopIdentity.h"
#include "model/RunLimits.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <string>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Builds a press and release of one key as a value that can sit in a test data column. Nothing is
// sent until a test calls simulate() on the list.
QTestEventList keys(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTestEventList events;
    events.addKeyClick(key, modifiers);
    return events;
}

// Looks through the application's top-level windows for a visible one with this object name. Gives
// null when there is none, or when the match is not a QDialog, so callers can poll it while a page
// is still opening.
QDialog *openPage(const char *name) {
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String(name) && window->isVisible())
            return qobject_cast<QDialog *>(window);
    return nullptr;
}

} // namespace

// Every test function, and every data row, runs against its own fixture. The exact counts of
// printed documents and messages therefore cover that one case and don't depend on the order of
// the tests.
class DesktopTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;

  private slots:
    // Runs once, before the first window is built. The identity test at the end reads back the
    // name set here.
    void initTestCase() { applyDesktopIdentity("corral"); }
    void init() {
        fx = std::make_unique<FormFixture>();
        QVERIFY(fx->open());
    }
    // Destroys the old window before the next init() builds one. Assignment alone would construct
    // the new fixture while the old one was still alive.
    void cleanup() { fx.reset(); }

    // Ctrl+P prints and Ctrl+Q quits exactly as Alt+P and Alt+Q do, from a
    // field and from a button.
    void ctrlKeysRunTheCommands_data() {
        QTest::addColumn<QTestEventList>("typed");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("documents");
        QTest::addColumn<bool>("visible");
        // Two starting points times four key combinations give eight rows. The Ctrl and Alt rows
        // expect identical results, which is how their equivalence is tested.
        for (const char *focus : {"conc", "Calculate"}) {
            QTest::addRow("Ctrl+P in %s", focus)
                << keys(Qt::Key_P, Qt::ControlModifier) << focus << 1 << true;
            QTest::addRow("Alt+P in %s", focus)
                << keys(Qt::Key_P, Qt::AltModifier) << focus << 1 << true;
            // Quitting prints nothing and hides the window, hence 0 and false, whereas printing
            // leaves one document and the window showing.
            QTest::addRow("Ctrl+Q in %s", focus)
                << keys(Qt::Key_Q, Qt::ControlModifier) << focus << 0 << false;
            QTest::addRow("Alt+Q in %s", focus)
                << keys(Qt::Key_Q, Qt::AltModifier) << focus << 0 << false;
        }
    }
    void ctrlKeysRunTheCommands() {
        QFETCH(QTestEventList, typed);
        QFETCH(QString, focus);
        QFETCH(int, documents);
        QFETCH(bool, visible);
        QWidget *control = fx->control(focus.toUtf8().constData());
        control->setFocus(Qt::TabFocusReason);
        typed.simulate(control);
        // The cast matches the int column, because QCOMPARE wants both sides of the same type.
        QCOMPARE(static_cast<int>(fx->printer.documents.size()), documents);
        QCOMPARE(fx->form->isVisible(), visible);
        QVERIFY(fx->services.messages.empty());
    }

    // The platform's own keys where it has them, Ctrl+P and Ctrl+Q otherwise.
    void theKeysAreTheDesktops() {
        // Gives the complete list of bindings, so a missing, extra or reordered key fails the
        // comparison. With no platform binding for Quit, for example, the list is just Ctrl+Q.
        const auto expected = [](QKeySequence::StandardKey key, const char *usual) {
            const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
            return keys.isEmpty() ? QList<QKeySequence>{QKeySequence(usual)} : keys;
        };
        QCOMPARE(fx->form->findChild<QAction *>("mnuPrint")->shortcuts(),
                 expected(QKeySequence::Print, "Ctrl+P"));
        QCOMPARE(fx->form->findChild<QAction *>("mnuQuit")->shortcuts(),
                 expected(QKeySequence::Quit, "Ctrl+Q"));
    }

    // Print during a run, as the Alt key does.
    void ctrlPDuringARun() {
        fx->services.names = {fx->path("profile.dat"), fx->path("area.dat")};
        fx->set("corralradius", "2");
        // The callback has to be in place before the click, since the click returns only when the
        // run is over. Testing for 3 exactly sends the key at that one value, while the
        // calculation is still going.
        fx->onYield([this](long n) {
            if (n == 3)
                QTest::keyClick(fx->field("conc"), Qt::Key_P, Qt::ControlModifier);
        });
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        // One document shows that the key printed during the run; the single completion message
        // then shows that printing did not stop the calculation.
        QCOMPARE(fx->printer.documents.size(), std::size_t{1});
        QCOMPARE(fx->services.messages, std::vector<std::string>{"Calculation Complete"});
    }

    void helpMenuComesLast() {
        const QList<QAction *> bar = fx->form->menuBar()->actions();
        // At least five menus must exist, which also keeps last() from being called on an empty
        // list.
        QVERIFY(bar.size() > 4);
        QCOMPARE(bar.last()->text(), QString("&Help"));
        QVERIFY(bar.last()->menu());
        QStringList entries;
        for (const QAction *action : bar.last()->menu()->actions())
            if (!action->isSeparator())
                entries << action->text();
        QCOMPARE(entries,
                 QStringList({"User guide", "Data file formats", "About Tarnwick", "About Qt"}));
        QCOMPARE(fx->form->findChild<QAction *>("mnuGuide")->shortcut(), QKeySequence(Qt::Key_F1));
    }

    // F1 opens the guide from anywhere in the window; the window stays usable.
    void f1OpensTheGuide() {
        QTest::keyClick(fx->field("tmax"), Qt::Key_F1);
        QDialog *guide = nullptr;
        // Calls openPage() again until it finds the page or the time runs out. On failure the
        // macro leaves the test, so guide is not null below.
        QTRY_VERIFY((guide = openPage("UserGuide")));
        QVERIFY(!guide->isModal());
        const QString text = guide->findChild<QTextBrowser *>("pageText")->toPlainText();
        for (const char *words :
             {"Corral Radius", "16385", "molecules/nm^2", "ProfileFile", "AreaFile", "CR LF"})
            QVERIFY2(text.contains(QLatin1String(words)), words);
        // A second F1 raises the same page.
        QTest::keyClick(fx->field("tmax"), Qt::Key_F1);
        // Counts hidden windows as well as visible ones, unlike openPage(), so a second copy that
        // was created but not shown would also be caught.
        int pages = 0;
        for (QWidget *window : QApplication::topLevelWidgets())
            pages += window->objectName() == "UserGuide" ? 1 : 0;
        QCOMPARE(pages, 1);
    }

    void fileFormatsPage() {
        fx->form->findChild<QAction *>("mnuFileFormats")->trigger();
        // Looked up once without waiting: the page must already be visible when trigger() returns.
        QDialog *page = openPage("FileFormats");
        QVERIFY(page);
        const QString text = page->findChild<QTextBrowser *>("pageText")->toPlainText();
        for (const char *words : {"xoffset = ", "theta (Rad)", "numpy.loadtxt", "pandas.read_csv"})
            QVERIFY2(text.contains(QLatin1String(words)), words);
    }

    void aboutBox() {
        QString title;
        QString text;
        // Queued before the menu entry is triggered, because the modal box holds up trigger()
        // until it is closed. The timer fires inside the box's event loop, copies the texts and
        // accepts it. If no message box is active by then, title stays empty and the comparison
        // fails.
        QTimer::singleShot(0, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                box->accept();
            }
        });
        fx->form->findChild<QAction *>("mnuAbout")->trigger();
        QCOMPARE(title, QString("About Tarnwick"));
        for (const char *words : {"Tarnwick 3.0", "GNU GPL version 3 or later", "Built with Qt 6."})
            QVERIFY2(text.contains(QLatin1String(words)), qPrintable(text));
    }

    // Each field's tooltip: its unit and every limit, as the refusals word it.
    void fieldTooltips_data() {
        // The enum travels as an int and is cast back in the test, so it needs no column type of
        // its own.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("unit");
        QTest::newRow("corralradius") << "corralradius" << int(InputField::corralradius) << "nm";
        QTest::newRow("diffcoef") << "diffcoef" << int(InputField::diffcoef) << "nm^2/s";
        QTest::newRow("conc") << "conc" << int(InputField::conc) << "molecules/nm^2";
        QTest::newRow("refillflux")
            << "refillflux" << int(InputField::refillflux) << "molecules/(nm^2*s)";
        // "in s" is used because a lone "s" would match almost any tooltip.
        QTest::newRow("tinc") << "tinc" << int(InputField::tinc) << "in s";
        QTest::newRow("tmax") << "tmax" << int(InputField::tmax) << "in s";
        QTest::newRow("xtaldensity")
            << "xtaldensity" << int(InputField::xtaldensity) << "molecules/nm^2";
        QTest::newRow("savetheta") << "savetheta" << int(InputField::savetheta) << "directions";
        QTest::newRow("savetime") << "savetime" << int(InputField::savetime) << "time points";
    }
    void fieldTooltips() {
        QFETCH(QString, name);
        QFETCH(int, field);
        QFETCH(QString, unit);
        const QString tip = fx->field(name.toUtf8().constData())->toolTip();
        QVERIFY2(tip.contains(unit), qPrintable(tip));
        const std::vector<std::string> limits = fieldLimits(static_cast<InputField>(field));
        // Without this check an empty list would let the loop below pass having compared nothing.
        QVERIFY(!limits.empty());
        for (const std::string &limit : limits)
            QVERIFY2(tip.contains(QString::fromStdString(limit)), qPrintable(tip));
    }

    // The icon is bundled, the menu entry is the program's own .desktop file.
    void identity() {
        QCOMPARE(QGuiApplication::desktopFileName(), QString("corral"));
        QVERIFY(QFileInfo::exists(QDir(TARNWICK_GOLDEN_DIR "/../../../packaging")
                                      .filePath(QGuiApplication::desktopFileName() + ".desktop")));
        QVERIFY(!fx->form->windowIcon().isNull());
        QVERIFY(QFile::exists(":/tarnwick/tarnwick.svg"));
        // Drawing the icon goes further than finding the file: the pixmap is null if the SVG can't
        // be rendered.
        QVERIFY(!QIcon(":/tarnwick/tarnwick.svg").pixmap(48, 48).isNull());
        QVERIFY(!programIcon().pixmap(48, 48).isNull());
        QCOMPARE(QGuiApplication::applicationVersion(), QString("3.0.0"));
    }
};

QTEST_MAIN(DesktopTest)
#include "DesktopTest.moc"
