// Keeping the input fields numeric: "Invalid Data" on leaving a field, the
// keystroke check of savetime, and selecting a field's text on focus.

#include "FormFixture.h"

#include <QtTest>

using namespace tarnwick;
using namespace tarnwick::testing;

// Each test, and each row of a data-driven one, gets its own window from init(), so texts, focus
// and recorded messages never carry over from one to the next.
class FieldChecksTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;

  private slots:
    void init() {
        fx = std::make_unique<FormFixture>();
        // Focus moves need an active window. If this fails, Qt Test skips the test body, so the
        // tests can use fx without checking it.
        QVERIFY(fx->open());
    }
    // The form is the fixture's last member and is destroyed first, while the services and printer
    // it was given still exist.
    void cleanup() { fx.reset(); }

    // The column next names the control that Tab reaches once the field holds a number.
    void nonNumericTextRefusedOnTab_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("next");
        QTest::newRow("abc in corralradius") << "corralradius"
                                             << "abc"
                                             << "diffcoef";
        QTest::newRow("empty tinc") << "tinc"
                                    << ""
                                    << "tmax";
        // Only a point separates decimals: the start-up text 0.01 is a number, 0,01 is refused.
        QTest::newRow("comma decimal in conc") << "conc"
                                               << "0,01"
                                               << "refillflux";
        QTest::newRow("trailing junk in savetheta") << "savetheta"
                                                    << "2x"
                                                    << "savetime";
        // The neighbour here is a button, so the check must also run when the focus goes to
        // something other than an input field.
        QTest::newRow("xtaldensity to Abort") << "xtaldensity"
                                              << "three"
                                              << "AbortCalculation";
    }
    void nonNumericTextRefusedOnTab() {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, next);
        // The fixture looks controls up by char pointer; this array keeps the bytes alive for the
        // whole test.
        const QByteArray field = name.toUtf8();
        fx->type(field, typed);
        // Drops whatever focusing and typing recorded, so the counts below start at the first Tab.
        fx->services.messages.clear();

        QTest::keyClick(fx->field(field), Qt::Key_Tab);
        QCOMPARE(fx->services.messages, std::vector<std::string>{"Invalid Data"});
        // A refusal empties the field as well as keeping the focus, which is why the 7 typed later
        // stands alone.
        QCOMPARE(fx->text(field), QString());
        QCOMPARE(fx->focusName(), name);
        // The focus stays in the empty field: every Tab asks again.
        QTest::keyClick(fx->field(field), Qt::Key_Tab);
        QCOMPARE(fx->services.messages.size(), std::size_t{2});
        QCOMPARE(fx->focusName(), name);
        // A number lets it go.
        QTest::keyClicks(fx->field(field), "7");
        QTest::keyClick(fx->field(field), Qt::Key_Tab);
        // Still two messages: the Tab after the 7 added none.
        QCOMPARE(fx->services.messages.size(), std::size_t{2});
        QCOMPARE(fx->focusName(), next);
        QCOMPARE(fx->text(field), QString("7"));
    }

    void numericTextsPassAsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("blanks around") << " 12 ";
        QTest::newRow("exponent") << "1e3";
        QTest::newRow("capital exponent") << "1E7";
        QTest::newRow("negative fraction") << "-2.5";
        QTest::newRow("leading point") << ".5";
    }
    void numericTextsPassAsTyped() {
        QFETCH(QString, typed);
        fx->type("diffcoef", typed);
        QTest::keyClick(fx->field("diffcoef"), Qt::Key_Tab);
        QVERIFY(fx->services.messages.empty());
        // The text is compared with its blanks: " 12 " passes the check and is neither trimmed nor
        // rewritten.
        QCOMPARE(fx->text("diffcoef"), typed);
        QCOMPARE(fx->focusName(), QString("conc"));
    }

    void clickIntoOtherControlChecks() {
        fx->type("refillflux", "x");
        // A click moves the focus without any key, so a check tied to the Tab key alone would miss
        // this.
        QTest::mouseClick(fx->field("tmax"), Qt::LeftButton);
        QCOMPARE(fx->services.messages, std::vector<std::string>{"Invalid Data"});
        QCOMPARE(fx->focusName(), QString("refillflux"));
        QCOMPARE(fx->text("refillflux"), QString());
    }

    // The focus bounced back by a failed check passes through the next field
    // without that field ever holding it; it is not checked on the way.
    void bouncedFocusChecksOnlyTheField() {
        // Puts the bad text in without focus or keystrokes. A check on diffcoef would empty it and
        // add a second message; the comparisons below exclude both.
        fx->set("diffcoef", "x");
        fx->type("corralradius", "abc");
        QTest::keyClick(fx->field("corralradius"), Qt::Key_Tab);
        QCOMPARE(fx->services.messages, std::vector<std::string>{"Invalid Data"});
        QCOMPARE(fx->focusName(), QString("corralradius"));
        QCOMPARE(fx->text("diffcoef"), QString("x"));
    }

    // Here messages is the number of refusals expected after all the keys, and left is the text
    // the field then holds.
    void savetimeKeystrokes_data() {
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<int>("messages");
        QTest::addColumn<QString>("left");
        QTestEventList five;
        five.addKeyClick(Qt::Key_5);
        QTest::newRow("5 over the selected 1") << five << 0 << "5";
        QTestEventList backspace = five;
        backspace.addKeyClick(Qt::Key_Backspace);
        // Backspace itself empties the field and costs one message; the rows that end in a refused
        // character, such as "5, x", cost two.
        QTest::newRow("5, Backspace") << backspace << 1 << "";
        QTestEventList letter = five;
        letter.addKeyClick(Qt::Key_X);
        QTest::newRow("5, x") << letter << 2 << "";
        // 5e2 would be a number, but 5e is judged as soon as the e arrives and the field is
        // emptied, so only the 2 remains.
        QTestEventList exponent = five;
        exponent.addKeyClicks("e2");
        QTest::newRow("5, e, 2") << exponent << 2 << "2";
        QTestEventList blank;
        blank.addKeyClick(Qt::Key_Space);
        QTest::newRow("blank alone") << blank << 2 << "";
    }
    void savetimeKeystrokes() {
        QFETCH(QTestEventList, keys);
        QFETCH(int, messages);
        QFETCH(QString, left);
        QLineEdit *savetime = fx->field("savetime");
        savetime->setFocus(Qt::OtherFocusReason);
        // With the start-up 1 selected, the first key replaces it instead of being added to it.
        savetime->selectAll();
        keys.simulate(savetime);
        // Builds as many copies of the text as messages says, so number and wording are compared
        // together.
        QCOMPARE(fx->services.messages, std::vector<std::string>(messages, "Invalid Data"));
        QCOMPARE(savetime->text(), left);
        QCOMPARE(fx->focusName(), QString("savetime"));
    }

    void savetimeMayBeLeftEmpty() {
        QLineEdit *savetime = fx->field("savetime");
        savetime->setFocus(Qt::OtherFocusReason);
        savetime->selectAll();
        QTest::keyClick(savetime, Qt::Key_Backspace);
        QCOMPARE(fx->services.messages.size(), std::size_t{1});
        QTest::keyClick(savetime, Qt::Key_Tab);
        // The one message came from the Backspace; Tab adds none and moves on, whereas the fields
        // in nonNumericTextRefusedOnTab keep the focus while empty.
        QCOMPARE(fx->services.messages.size(), std::size_t{1});
        QCOMPARE(fx->focusName(), QString("Picture1"));
        // Picture1 has the focus now, so the key must go to it and no longer to savetime.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(fx->focusName(), QString("txtmostprob"));
    }

    void resultFieldsAreNotChecked() {
        // This text would be refused in an input field.
        fx->type("txtmarea", "anything");
        QTest::keyClick(fx->field("txtmarea"), Qt::Key_Tab);
        QVERIFY(fx->services.messages.empty());
        QCOMPARE(fx->focusName(), QString("txtm2prob"));
    }

    void selectsWholeTextOnFocus_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Tab") << "tab";
        QTest::newRow("Shift+Tab") << "backtab";
        QTest::newRow("click") << "click";
        QTest::newRow("program") << "program";
    }
    void selectsWholeTextOnFocus() {
        QFETCH(QString, how);
        QLineEdit *diffcoef = fx->field("diffcoef");
        if (how == "tab") {
            // corralradius comes just before diffcoef in the tab order and conc just after it, so
            // one key from either side lands on diffcoef.
            fx->field("corralradius")->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(fx->field("corralradius"), Qt::Key_Tab);
        } else if (how == "backtab") {
            fx->field("conc")->setFocus(Qt::OtherFocusReason);
            // Qt takes Tab with Shift as a step backwards.
            QTest::keyClick(fx->field("conc"), Qt::Key_Tab, Qt::ShiftModifier);
        } else if (how == "click") {
            // The point lies near the left edge, inside the text. A plain click there would only
            // place the cursor, so the selection has to survive the mouse release too.
            QTest::mouseClick(diffcoef, Qt::LeftButton, {}, QPoint(5, diffcoef->height() / 2));
            QCoreApplication::processEvents();
        } else {
            diffcoef->setFocus(Qt::OtherFocusReason);
        }
        QCOMPARE(fx->focusName(), QString("diffcoef"));
        QCOMPARE(diffcoef->selectionStart(), 0);
        // This is the whole start-up text of diffcoef.
        QCOMPARE(diffcoef->selectedText(), QString("10000000"));
        // Typing replaces the whole text.
        QTest::keyClicks(diffcoef, "42");
        QCOMPARE(diffcoef->text(), QString("42"));
    }

    // A box, dialog or other program taking the focus is no move inside the
    // window: the field is checked only when the focus moves on inside it.
    void leavingTheWindowRunsNoCheck() {
        fx->type("corralradius", "abc");
        QWidget other;
        other.setWindowTitle("another program");
        other.resize(100, 100);
        other.show();
        other.activateWindow();
        // Activation arrives through the event loop; without the wait the next line could pass
        // before the focus had left.
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(fx->services.messages.empty());
        fx->form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fx->form.get()));
        QCOMPARE(fx->focusName(), QString("corralradius"));
        QVERIFY(fx->services.messages.empty());
        QCOMPARE(fx->text("corralradius"), QString("abc"));
        // The same text that survived the change of windows is refused as soon as the focus moves
        // on inside the form.
        QTest::keyClick(fx->field("corralradius"), Qt::Key_Tab);
        QCOMPARE(fx->services.messages, std::vector<std::string>{"Invalid Data"});
    }

    void menuBarTakesNoFocusCheck() {
        fx->type("tinc", "abc");
        // Alt alone puts the menu bar into keyboard mode; Escape leaves it.
        QTest::keyClick(fx->field("tinc"), Qt::Key_Alt);
        // The key goes to whatever widget has the focus after Alt, which need not be tinc.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(fx->services.messages.empty());
        QCOMPARE(fx->text("tinc"), QString("abc"));
    }
};

// Widgets need the QApplication this macro creates. The .moc include below is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(FieldChecksTest)
#include "FieldChecksTest.moc"
