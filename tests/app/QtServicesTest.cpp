// The Qt desktop services with the real dialogs and message boxes, filled in
// the way a user would, from a timer while they are open.

#include "FormFixture.h"
#include "app/QtPlatformServices.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace tarnwick;
using namespace tarnwick::testing;

// Drives the Qt services, alone and under a whole window, through modal widgets that are really on
// screen. A modal call blocks in its own event loop, so a timer started beforehand finds the open
// widget, records what it shows and closes it; the call then returns and the test compares the
// records. Whatever answers a box must therefore exist before the call that opens it. The tests
// share one settings file on disk, redirected once and removed before each of them. The metatype
// declaration lets a data table carry the file kind as a column.
Q_DECLARE_METATYPE(tarnwick::DataFile)

namespace {

// Answers whatever modal box or dialog is open: a file dialog with the next
// name (or Cancel once the names are used up), a message box with OK.
class ModalAnswerer : public QObject {
  public:
    // Full paths, used up from the front, one per dialog. A test may append more between two
    // dialogs; what counts is whether the list is empty when a dialog is answered.
    QStringList names;
    QStringList messages;
    QStringList titles;
    QStringList filters;
    QStringList initialNames;
    QStringList dialogNames;
    QStringList dialogTitles;
    QStringList startFolders;
    // Counts the dialogs that would overwrite an existing file without asking; 0 means each one
    // asks.
    int withoutReplaceConfirmation = 0;
    // Overwritten by each message box, so it describes the latest one.
    int buttonsPerBox = 0;
    // Counts the widgets still open five seconds after their answer. Tests compare it with 0, so a
    // stuck dialog shows up as a failure.
    int unanswered = 0;

    // The timer fires only while an event loop runs, so nothing is answered until a modal call
    // starts its own.
    ModalAnswerer() {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::answer);
        timer_.start();
    }

  private:
    // Each tick looks at the active modal widget and answers it once. Later ticks that find the
    // same widget only watch how long it stays open.
    void answer() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (handled_ == modal) {
            // An answer that did not close it: fail rather than hang.
            if (since_.elapsed() > 5000) {
                ++unanswered;
                // Both kinds of widget answered here derive from QDialog. Rejecting ends the
                // blocked call, so the test goes on to its comparisons.
                static_cast<QDialog *>(modal)->reject();
            }
            return;
        }
        // Set before the answer is given, so a tick that arrives while keys or clicks are being
        // delivered does not answer the same widget again.
        handled_ = modal;
        since_.start();
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            answerDialog(dialog);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            messages << box->text();
            titles << box->windowTitle();
            buttonsPerBox = static_cast<int>(box->buttons().size());
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }
    }

    // Records the untouched dialog first, since typing and changing folder would alter what is
    // read. The child names looked up here belong to Qt's own widget dialog; a native platform
    // dialog has no such children.
    void answerDialog(QFileDialog *dialog) {
        filters << dialog->nameFilters().join(';');
        dialogNames << dialog->objectName();
        dialogTitles << dialog->windowTitle();
        startFolders << dialog->directory().absolutePath();
        if (dialog->testOption(QFileDialog::DontConfirmOverwrite))
            ++withoutReplaceConfirmation;
        auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
        initialNames << edit->text();
        // Escape cancels the dialog. The records above are already made, so a cancelled dialog
        // still counts in them.
        if (names.isEmpty()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        // Go to the folder, then type the name over the selected "*.dat".
        const QFileInfo name(names.takeFirst());
        // Only the bare file name is typed, so the folder has to be current by then.
        dialog->setDirectory(name.absolutePath());
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, name.fileName());
        // The name completer may have popped up while typing.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        // Save is clicked like a user would, so the dialog's own checks on the name still run.
        auto *buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
        QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
    }

    QTimer timer_;
    // Becomes null when the widget is destroyed, so a later dialog created at the same address is
    // still taken as a new one.
    QPointer<QWidget> handled_;
    // Restarted for each new widget, so the five seconds never include an earlier dialog.
    QElapsedTimer since_;
};

} // namespace

class QtServicesTest : public QObject {
    Q_OBJECT

  private slots:
    // The dialog's folder is kept in the user's settings: a scratch copy.
    void initTestCase() {
        QVERIFY(settingsDir_.isValid());
        // Affects only QSettings objects created afterwards, so it has to come before the first
        // service is used.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    }
    // Runs before every data row too. Without it the folder remembered by one row would be the
    // start folder of the next. A file that does not exist yet is no error.
    void init() { QFile::remove(settingsDir_.filePath("tarnwick/tarnwick.conf")); }

    // An empty list stands for Cancel. An expected "*.dat" means the initial pattern comes back
    // bare, without a folder.
    void saveDialog_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a name") << QStringList{"run1.dat"} << "run1.dat";
        QTest::newRow("no extension added") << QStringList{"profile"} << "profile";
        QTest::newRow("cancelled") << QStringList{} << "*.dat";
        QTest::newRow("Save on the pattern") << QStringList{"*.dat"} << "*.dat";
    }
    // "run1.dat" is typed in the scratch folder and must come back as that folder's full path.
    // Cancelling and saving the pattern itself must both return plain "*.dat", so a caller sees
    // them as the same outcome.
    void saveDialog() {
        QFETCH(QStringList, typed);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QtPlatformServices services("corral");
        ModalAnswerer answerer;
        for (const QString &name : typed)
            answerer.names << dir.filePath(name);
        const std::string chosen =
            services.showSaveDialog(DataFile::profile, "Data File (*.dat)|*.dat", "*.dat");
        const QString expectedPath = expected == "*.dat" ? expected : dir.filePath(expected);
        QCOMPARE(QString::fromStdString(chosen), expectedPath);
        // The filter is passed as description and pattern split by a bar; the dialog must show
        // just the description part, which already has the pattern in Qt's form.
        QCOMPARE(answerer.filters, QStringList{"Data File (*.dat)"});
        QCOMPARE(answerer.initialNames, QStringList{"*.dat"});
        QCOMPARE(answerer.dialogNames, QStringList{"CommonDialog1"});
        QCOMPARE(answerer.unanswered, 0);
    }

    void dialogSaysWhichFile_data() {
        QTest::addColumn<DataFile>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("ProfileFile")
            << DataFile::profile << "Save the radius profiles (ProfileFile)";
        QTest::newRow("AreaFile") << DataFile::area << "Save the areas (AreaFile)";
    }
    void dialogSaysWhichFile() {
        QFETCH(DataFile, file);
        QFETCH(QString, title);
        QTemporaryDir dir;
        QtPlatformServices services("corral");
        ModalAnswerer answerer;
        answerer.names << dir.filePath("run.dat");
        services.showSaveDialog(file, "Data File (*.dat)|*.dat", "*.dat");
        QCOMPARE(answerer.dialogTitles, QStringList{title});
        QCOMPARE(answerer.withoutReplaceConfirmation, 0);
    }

    // The first dialog opens in the documents; each later one, also after a
    // restart, where the file chosen last went. A cancelled dialog or a
    // folder since removed changes nothing of that.
    void dialogOpensWhereTheLastFileWent() {
        // The expected start folder falls back to the home folder where the documents folder does
        // not exist, as on a bare test machine.
        const QString documents =
            QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).isDir()
                ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                : QDir::homePath();
        QTemporaryDir first;
        QTemporaryDir second;
        // Held by pointer so that the folder can be deleted in the middle of the test.
        auto gone = std::make_unique<QTemporaryDir>();
        ModalAnswerer answerer;
        {
            QtPlatformServices services("corral");
            answerer.names << first.filePath("p.dat") << second.filePath("a.dat");
            services.showSaveDialog(DataFile::profile, "Data File (*.dat)|*.dat", "*.dat");
            services.showSaveDialog(DataFile::area, "Data File (*.dat)|*.dat", "*.dat");
        }
        // A new object under another program name: the folder must come from the stored settings,
        // and must not depend on the name.
        QtPlatformServices restarted("tarnwick3");
        restarted.showSaveDialog(DataFile::profile, "Data File (*.dat)|*.dat",
                                 "*.dat"); // cancelled
        answerer.names << gone->filePath("p.dat");
        restarted.showSaveDialog(DataFile::profile, "Data File (*.dat)|*.dat", "*.dat");
        gone.reset();
        restarted.showSaveDialog(DataFile::profile, "Data File (*.dat)|*.dat", "*.dat");
        // Start folders in call order: documents at first, then where p.dat went, then where a.dat
        // went. The fourth equals the third because the cancelled dialog stored nothing. The fifth
        // is documents again, as the folder chosen in the fourth was deleted.
        QCOMPARE(answerer.startFolders,
                 QStringList({QDir(documents).absolutePath(), first.path(), second.path(),
                              second.path(), QDir(documents).absolutePath()}));
        QCOMPARE(answerer.unanswered, 0);
    }

    void messageBox() {
        QtPlatformServices services("tarnwick3");
        ModalAnswerer answerer;
        services.showMessage("Calculation Complete");
        QCOMPARE(answerer.messages, QStringList{"Calculation Complete"});
        QCOMPARE(answerer.titles, QStringList{"tarnwick3"});
        QCOMPARE(answerer.buttonsPerBox, 1);
    }

    // The question box: Yes and No, No the default, so Enter and Escape
    // both decline.
    void question_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("Enter") << "enter" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("Yes clicked") << "yes" << true;
        QTest::newRow("No clicked") << "no" << false;
    }
    // Uses its own timer, because the other answerer clicks OK and this box has Yes and No.
    void question() {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        QtPlatformServices services("corral");
        QString text, title;
        QList<QMessageBox::StandardButton> buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // The recorded text doubles as the mark that the box was answered, so later ticks
            // leave it alone.
            if (!box || !text.isEmpty())
                return;
            // Everything is read before the key or click, which closes the box.
            text = box->text();
            title = box->windowTitle();
            for (QAbstractButton *button : box->buttons())
                buttons << box->standardButton(button);
            defaultButton = box->standardButton(box->defaultButton());
            if (how == "enter")
                QTest::keyClick(box, Qt::Key_Return);
            else if (how == "escape")
                QTest::keyClick(box, Qt::Key_Escape);
            else
                QTest::mouseClick(box->button(how == "yes" ? QMessageBox::Yes : QMessageBox::No),
                                  Qt::LeftButton);
        });
        timer.start();
        QCOMPARE(services.askYesNo("Start the calculation anyway?"), expected);
        QCOMPARE(text, QString("Start the calculation anyway?"));
        QCOMPARE(title, QString("corral"));
        // The order of buttons in a box depends on the platform's style; sorting by enum value
        // puts Yes before No everywhere.
        std::sort(buttons.begin(), buttons.end());
        QCOMPARE(buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No}));
        QCOMPARE(defaultButton, QMessageBox::No);
    }

    // Qt keeps override cursors on a stack. Setting the busy state twice must still push one
    // cursor, or the single reset would leave the wait cursor showing.
    void busyPointerIsOneState() {
        {
            QtPlatformServices services("corral");
            services.setBusyPointer(true);
            services.setBusyPointer(true); // the second dialog sets it again
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            services.setBusyPointer(false);
            QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
            // Left set on purpose: destroying the services must take the cursor off again.
            services.setBusyPointer(true);
        }
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void today() {
        QtPlatformServices services("corral");
        const QDate now = QDate::currentDate();
        const CalendarDate date = services.today();
        QCOMPARE(QDate(date.year, date.month, date.day), now);
    }

    // A whole run through the real dialogs and boxes: the first dialog is
    // cancelled once and comes back, then both files are named.
    void calculationThroughRealDialogs() {
        QTemporaryDir dir;
        QtPlatformServices services("corral");
        MainForm form(services);
        services.setParentWindow(&form);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.findChild<QLineEdit *>("corralradius")->setText("2");
        form.findChild<QLineEdit *>("tmax")->setText("60");

        ModalAnswerer answerer;
        answerer.names << dir.filePath("p.dat") << dir.filePath("a.dat");
        int cancelled = 0;
        QTimer cancelFirst;
        // Half the answerer's interval, to reach the first dialog ahead of it, so that the
        // cancelled dialog uses up no name.
        cancelFirst.setInterval(5);
        connect(&cancelFirst, &QTimer::timeout, &form, [&] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                dialog && cancelled == 0) {
                ++cancelled;
                dialog->reject();
            }
        });
        cancelFirst.start();
        QTest::mouseClick(form.findChild<QPushButton *>("Calculate"), Qt::LeftButton);

        QCOMPARE(cancelled, 1);
        QCOMPARE(answerer.messages, QStringList{"Calculation Complete"});
        // Two entries although three dialogs opened: the answerer saw only the two that it named.
        QCOMPARE(answerer.initialNames, QStringList({"*.dat", "*.dat"}));
        QVERIFY(fileContents(dir.filePath("p.dat").toStdString())
                    .starts_with("Tarnwick Version 2.0\r\n"));
        QVERIFY(fileContents(dir.filePath("a.dat").toStdString())
                    .starts_with("Tarnwick Version 2.0\r\n"));
        QCOMPARE(form.findChild<QLabel *>("lblpct")->text(), QString("100%"));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // A real box takes the focus from the window; that is no focus move
    // inside it, so the field under the box is not checked a second time.
    void oneRealBoxForOneFault_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Tab out of the field") << "tab";
        QTest::newRow("menu Calculate from the field") << "menu";
    }
    void oneRealBoxForOneFault() {
        QFETCH(QString, how);
        QtPlatformServices services("corral");
        MainForm form(services);
        services.setParentWindow(&form);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *conc = form.findChild<QLineEdit *>("conc");
        conc->setFocus(Qt::OtherFocusReason);
        conc->selectAll();
        // Typed key by key, so the field changes as it does under a user's hands.
        QTest::keyClicks(conc, "abc");

        ModalAnswerer answerer;
        if (how == "tab")
            QTest::keyClick(conc, Qt::Key_Tab);
        else
            form.findChild<QAction *>("mnucalc")->trigger();
        // Without a window manager the window is not given back the focus.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTRY_COMPARE(QApplication::focusWidget(), conc);
        // Leaves time for about five ticks of the answerer. A second box would be answered and
        // recorded in that time, and the list below would have two entries.
        QTest::qWait(50);
        // The field check says only "Invalid Data"; Calculate names the field.
        QCOMPARE(answerer.messages,
                 QStringList{how == "tab" ? QString("Invalid Data")
                                          : QString("Invalid Data\n\nSurface concentration must "
                                                    "be a number. Type a number such as 10, 2.5 "
                                                    "or 1E7.")});
        // The field check empties the field, while Calculate leaves the bad text to be corrected.
        QCOMPARE(conc->text(), QString(how == "tab" ? "" : "abc"));
    }

  private:
    // Lives as long as the test object and deletes the scratch settings with it.
    QTemporaryDir settingsDir_;
};

QTEST_MAIN(QtServicesTest)
#include "QtServicesTest.moc"
