// Buttons, menu commands, access keys and the default button.

#include "FormFixture.h"

#include <QMenuBar>
#include <QtTest>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// What one command leaves behind, to tell the four commands apart.
struct Effect {
    // Plain totals are enough here, because init() gives each test row a new fixture whose counts
    // start at zero.
    std::size_t dialogs = 0;
    std::size_t documents = 0;
    std::int16_t abortRequested = 0;
    QString caption;
    bool visible = true;
};

} // namespace

// Each row drives one command through real mouse or key events, then checks the whole Effect, so a
// command that also did another one's work would fail.
class CommandsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;

    // A state in which each command shows: a caption that Abort resets, and
    // a calculation that stops at its first yield.
    void prepare() {
        // One name is enough: the run is aborted at its first yield, and compareEffect() expects a
        // single file dialog.
        fx->services.names = {fx->path("profile.dat")};
        fx->control<QLabel>("lblpct")->setText("50%");
        // Requesting the abort from inside the run lets the click on Calculate return early, with
        // the run already ended.
        fx->onYield([this](long) { fx->form->calculation().requestAbort(); });
    }

    // The values are matched to Effect's fields by position, so both lists must keep the same
    // order.
    Effect effect() const {
        return {fx->services.dialogFileNames.size(), fx->printer.documents.size(),
                fx->form->calculation().abortRequested(), fx->caption(), fx->form->isVisible()};
    }

    // Calculate is aborted by prepare(), so it leaves the same flag and "0%" caption as Abort; the
    // dialog and the message tell them apart. A word that is no command, such as "none", expects
    // the prepared state untouched: no dialog, no document, flag 0, "50%" and a visible window.
    void compareEffect(const QString &command) {
        const Effect e = effect();
        if (command == "Calculate") {
            QCOMPARE(e.dialogs, std::size_t{1});
            QCOMPARE(fx->services.messages.back(), std::string("Calculation Aborted"));
        } else {
            QCOMPARE(e.dialogs, std::size_t{0});
        }
        QCOMPARE(e.documents, command == "Print" ? std::size_t{1} : std::size_t{0});
        // The cast gives both sides the same type, as QCOMPARE needs; true becomes 1, so the flag
        // must be exactly 1.
        QCOMPARE(e.abortRequested,
                 static_cast<std::int16_t>(command == "Abort" || command == "Calculate"));
        QCOMPARE(e.caption, QString(command == "Abort" || command == "Calculate" ? "0%" : "50%"));
        QCOMPARE(e.visible, command != "Quit");
    }

  private slots:
    // Qt Test calls this before every data row, and prepare() needs the opened form.
    void init() {
        fx = std::make_unique<FormFixture>();
        QVERIFY(fx->open());
        prepare();
    }
    void cleanup() { fx.reset(); }

    void commands_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("way");
        // Command, button name, menu action name and access key. The Abort row yields "click
        // AbortCalculation", "enter AbortCalculation", "menu mnuAbort" and "alt A".
        const char *commands[][4] = {
            {"Calculate", "Calculate", "mnucalc", "C"},
            {"Abort", "AbortCalculation", "mnuAbort", "A"},
            {"Print", "cmdPrint", "mnuPrint", "P"},
            {"Quit", "Quit", "mnuQuit", "Q"},
        };
        for (const auto &c : commands) {
            QTest::addRow("%s button click", c[0]) << c[0] << QString("click ") + c[1];
            QTest::addRow("%s button Enter", c[0]) << c[0] << QString("enter ") + c[1];
            QTest::addRow("%s menu command", c[0]) << c[0] << QString("menu ") + c[2];
            QTest::addRow("%s Alt+%s", c[0], c[3]) << c[0] << QString("alt ") + c[3];
        }
    }
    // A button, Enter on the focused button, its menu command and its access
    // key have the same effect.
    void commands() {
        QFETCH(QString, command);
        QFETCH(QString, way);
        // The first word picks the kind of input and the rest is its target: "alt P" splits into
        // "alt" and "P".
        const QString how = way.section(' ', 0, 0);
        const QByteArray target = way.section(' ', 1).toUtf8();
        if (how == "click") {
            QTest::mouseClick(fx->control(target), Qt::LeftButton);
        } else if (how == "enter") {
            fx->control(target)->setFocus(Qt::TabFocusReason);
            QTest::keyClick(fx->control(target), Qt::Key_Return);
        } else if (how == "menu") {
            QMenuBar *bar = fx->form->menuBar();
            QAction *action = fx->form->findChild<QAction *>(target);
            // The click lands on the action's own place in the bar, so the command must be a
            // top-level entry, not one inside a drop-down menu.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(action).center());
        } else {
            // With the focus in a text field, the access key has to work while the user is typing.
            fx->field("conc")->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(fx->field("conc"), target.at(0), Qt::AltModifier);
        }
        compareEffect(command);
    }

    void enterOutsideButtonsAborts_data() {
        QTest::addColumn<QString>("name");
        for (const char *name : {"corralradius", "conc", "savetheta", "savetime", "Picture1",
                                 "txtmostprob", "txtm2area"})
            QTest::newRow(name) << name;
    }
    void enterOutsideButtonsAborts() {
        QFETCH(QString, name);
        QWidget *control = fx->control(name.toUtf8().constData());
        control->setFocus(Qt::TabFocusReason);
        // Confirms that the control took the focus; otherwise the same check after the key would
        // prove nothing.
        QCOMPARE(fx->focusName(), name);
        const std::vector<QString> before{fx->text("corralradius"), fx->text("savetime"),
                                          fx->text("txtmostprob")};
        QTest::keyClick(control, Qt::Key_Return);
        compareEffect("Abort");
        QCOMPARE(fx->focusName(), name);
        QCOMPARE(fx->control<QLabel>("lblpct")->text(), QString("0%"));
        const std::vector<QString> after{fx->text("corralradius"), fx->text("savetime"),
                                         fx->text("txtmostprob")};
        QCOMPARE(after, before);
        // With no run to stop, the abort shows no message.
        QVERIFY(fx->services.messages.empty());
    }

    // The keypad's Enter has its own key code, distinct from Return, so it needs its own test.
    void keypadEnterAlsoAborts() {
        fx->field("tmax")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(fx->field("tmax"), Qt::Key_Enter, Qt::KeypadModifier);
        compareEffect("Abort");
    }

    void escapeDoesNothing_data() {
        QTest::addColumn<QString>("name");
        for (const char *name : {"Calculate", "AbortCalculation", "diffcoef", "Picture1"})
            QTest::newRow(name) << name;
    }
    void escapeDoesNothing() {
        QFETCH(QString, name);
        QWidget *control = fx->control(name.toUtf8().constData());
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_Escape);
        // "none" matches no command, so everything prepare() set up must still be there.
        compareEffect("none");
        QCOMPARE(fx->focusName(), name);
        QCOMPARE(fx->text("diffcoef"), QString("10000000"));
    }

    void abortWithNoRunLeavesTheBar() {
        auto *picture = fx->control<ProgressArea>("Picture1");
        picture->setScale(0, 100, 100, 0);
        picture->fillRect(0, 0, 40, 100, Qt::black);
        QTest::mouseClick(fx->control("AbortCalculation"), Qt::LeftButton);
        QCOMPARE(fx->caption(), QString("0%"));
        // The bar was filled from 0 to 40 on a scale of 100, hence 0.4, give or take one pixel
        // column of the image.
        QVERIFY(std::abs(barFraction(picture) - 0.4) <= 1.0 / picture->image().width());
        // What the area paints is what was drawn into it.
        const QImage shown = picture->grab().toImage();
        const QRect inside = picture->contentsRect();
        const int y = inside.center().y();
        // One fifth of the width is 20%, inside the black 40%; three fifths is 60%, past its end,
        // where the background shows.
        QCOMPARE(shown.pixelColor(inside.left() + inside.width() / 5, y), QColor(Qt::black));
        QCOMPARE(shown.pixelColor(inside.left() + inside.width() * 3 / 5, y),
                 picture->palette().color(QPalette::Button));
    }

    void printReadsTheWindow() {
        fx->set("corralradius", "12");
        // The leading spaces must survive: after "x =" come the label's own space and the two
        // typed ones.
        fx->set("txtmostprob", "  5");
        QTest::mouseClick(fx->control("cmdPrint"), Qt::LeftButton);
        QCOMPARE(fx->printer.documents.size(), std::size_t{1});
        const std::vector<std::string> &lines = fx->printer.documents.front();
        QCOMPARE(lines.size(), std::size_t{18});
        QCOMPARE(lines[1], std::string("99/8/18"));
        QCOMPARE(lines[4], std::string("  corral radius (nm) =  12"));
        // No calculation yet: the concentration printed is 0.
        QCOMPARE(lines[6], std::string("  surface concentration (molecules/nm^2) = 0.00E+00"));
        QCOMPARE(lines[13], std::string("  largest aggregate area occurs at x =   5"));
    }
};

QTEST_MAIN(CommandsTest)
#include "CommandsTest.moc"
