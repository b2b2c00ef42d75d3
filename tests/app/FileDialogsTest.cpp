// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's save dialogs through the real Qt dialogs, with the user's
// settings in a scratch folder: what each says it saves, where it opens, the
// name it suggests, and a name the file system cannot take.

#include "app/FileDialogs.h"
#include "app/QtPlatformServices.h"
#include "app/QtReportPrinter.h"
#include "output/PrintedReport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <deque>
#include <functional>

using namespace tarnwick;

namespace {

// What a file dialog showed as it came up, taken before the step that answers it changes anything.
struct Shown {
    QString title;
    QString folder;
    QString name;
};

// Answers each modal dialog or box as it comes up, with the next step.
class Answerer : public QObject {
  public:
    // Used from the front, one for each appearance of a dialog or box, so the list must follow the
    // order in which they come up.
    std::deque<std::function<void(QWidget *)>> steps;
    QList<Shown> dialogs;
    QStringList messages;
    QStringList boxTitles;
    // Raised when a modal window had to be rejected after five seconds; the tests expect 0.
    int unanswered = 0;

    // A modal dialog holds up the test function until it is closed, but timers still fire in its
    // event loop. The answers therefore come from a timer that looks every 10 ms for the active
    // modal window.
    Answerer() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal == last_ && since_.elapsed() > 5000) {
                // A step that did not close it: fail rather than hang.
                ++unanswered;
                // Rejecting ends the dialog's event loop, so the blocked call returns and the test
                // can report the failure.
                static_cast<QDialog *>(modal)->reject();
                return;
            }
            // A window already given its step is left alone; otherwise the next tick, 10 ms later,
            // would spend another step on it.
            if (!modal || modal == last_ || steps.empty())
                return;
            last_ = modal;
            since_.start();
            if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                // The name field is found by the object name that Qt's own file dialog gives it; a
                // native system dialog has no such child.
                dialogs << Shown{dialog->windowTitle(), dialog->directory().absolutePath(),
                                 dialog->findChild<QLineEdit *>("fileNameEdit")->text()};
            } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                messages << box->text();
                boxTitles << box->windowTitle();
            }
            // From a timer of its own: a box the step opens is answered by this one.
            QTimer::singleShot(0, modal, [modal, step = std::move(steps.front())] { step(modal); });
            // The step was moved out above. Removing its place now puts the next step in front
            // before this one runs and perhaps opens a box.
            steps.pop_front();
        });
        timer_.start(10);
    }
    // A dialog that comes up again after a box was closed over it.
    void forget() { last_ = nullptr; }

  private:
    QTimer timer_;
    // Turns null when the window is destroyed, so a later dialog allocated at the same address is
    // not taken for one already answered.
    QPointer<QWidget> last_;
    // Restarted for each window that gets a step, so the five seconds count for that window and
    // not for the whole test.
    QElapsedTimer since_;
};

// Types name into the dialog's name field and presses Save.
void typeAndSave(QWidget *modal, const QString &name) {
    auto *dialog = static_cast<QFileDialog *>(modal);
    auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
    edit->setFocus(Qt::OtherFocusReason);
    // Typing over the selection replaces the suggested name, such as "*.dat", instead of adding to
    // it.
    edit->selectAll();
    QTest::keyClicks(edit, name);
    // Typing can open the list of completions, and an open popup would swallow the click meant for
    // Save.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    QPushButton *save = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
    // Save may be enabled only after the events for the new name are handled. On a timeout QVERIFY
    // leaves just this function; the dialog stays up until the Answerer rejects it.
    QVERIFY(QTest::qWaitFor([save] { return save->isEnabled(); }, 5000));
    QTest::mouseClick(save, Qt::LeftButton);
}

void pressOk(QWidget *modal) {
    auto *box = static_cast<QMessageBox *>(modal);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
}

ReportFields fieldsWithRadius(const std::string &radius) {
    // The braces value-initialise the fields that are not set here.
    ReportFields fields{};
    fields.corralradius = radius;
    return fields;
}

} // namespace

class FileDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(settings_.isValid());
        // Affects only QSettings objects made afterwards, so it has to run before the first dialog
        // reads or stores a folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
    }
    // Runs before each test and row, so no folder remembered by an earlier one decides where a
    // dialog opens.
    void init() { QFile::remove(settings_.filePath("tarnwick/tarnwick.conf")); }

    // A data file chosen in one folder; the next dialog, the report's PDF
    // (no default printer, Yes), opens there with the run's name, and the data
    // file dialog after it where the PDF went.
    void eachDialogSaysWhatItSavesAndOpensWhereTheLastLeftOff() {
        QTemporaryDir first;
        QTemporaryDir second;
        Answerer answerer;
        answerer.steps = {[&](QWidget *d) {
                              // The opening folder has been recorded by now, so moving to another
                              // one does not disturb the comparisons at the end.
                              static_cast<QFileDialog *>(d)->setDirectory(first.path());
                              typeAndSave(d, "p.dat");
                          },
                          [](QWidget *box) {
                              QTest::mouseClick(
                                  static_cast<QMessageBox *>(box)->button(QMessageBox::Yes),
                                  Qt::LeftButton);
                          },
                          [&](QWidget *d) {
                              static_cast<QFileDialog *>(d)->setDirectory(second.path());
                              typeAndSave(d, "tarnwick-R50-report.pdf");
                          },
                          [&](QWidget *d) { typeAndSave(d, "a.dat"); }};

        // Taken before the first dialog, because the choice made there moves the folder in which
        // the next one opens.
        const QString documents = rememberedFolder(); // nothing remembered yet
        QtPlatformServices services("corral");
        QCOMPARE(services.showSaveDialog(DataFile::profile, "Data File (*.dat)|*.dat", "*.dat"),
                 first.filePath("p.dat").toStdString());

        QtReportDialogs dialogs(nullptr, "Print the report");
        QtReportPrinter printer(dialogs);
        // A null printer info stands for having no default printer, so the question comes up
        // whatever the machine has installed.
        printer.setDefaultPrinterLookup([] { return QPrinterInfo(); });
        printer.setSuggestedPdfName([] { return tarnwick::reportFileName(" 50 "); });
        // Uses up two steps before it returns: Yes in the box, then the PDF's name.
        printReport(fieldsWithRadius("50"), 0.0, {2026, 12, 20}, printer);
        QVERIFY(QFileInfo(second.filePath("tarnwick-R50-report.pdf")).size() > 0);

        QCOMPARE(services.showSaveDialog(DataFile::area, "Data File (*.dat)|*.dat", "*.dat"),
                 second.filePath("a.dat").toStdString());

        // Four steps but three entries: the message box is recorded in messages and boxTitles
        // instead.
        QCOMPARE(answerer.dialogs.size(), 3);
        QCOMPARE(answerer.dialogs[0].title, QString("Save the radius profiles (ProfileFile)"));
        QCOMPARE(answerer.dialogs[0].folder, documents);
        QCOMPARE(answerer.dialogs[0].name, QString("*.dat"));
        QCOMPARE(answerer.boxTitles, QStringList{"Print the report"});
        // With no message recorded, value(0) gives an empty string, so the check fails instead of
        // reading past the end.
        QVERIFY2(answerer.messages.value(0).startsWith("No default printer is set up"),
                 qPrintable(answerer.messages.value(0)));
        QCOMPARE(answerer.dialogs[1].title, QString("Save the report as PDF"));
        QCOMPARE(answerer.dialogs[1].folder, first.path());
        QCOMPARE(answerer.dialogs[1].name, QString("tarnwick-R50-report.pdf"));
        QCOMPARE(answerer.dialogs[2].title, QString("Save the areas (AreaFile)"));
        QCOMPARE(answerer.dialogs[2].folder, second.path());
        QCOMPARE(answerer.dialogs[2].name, QString("*.dat"));
        QVERIFY(answerer.steps.empty());
        QCOMPARE(answerer.unanswered, 0);
    }

    // Qt greys Save out for a name that is too long and says nothing; here
    // Save says why, and the dialog stays for a shorter name.
    void aNameTooLongIsToldAndTheDialogStays() {
        QTemporaryDir dir;
        const QString tooLong = QString(300, u'x') + ".pdf"; // 304 bytes
        Answerer answerer;
        answerer.steps = {[&](QWidget *d) {
                              static_cast<QFileDialog *>(d)->setDirectory(dir.path());
                              typeAndSave(d, tooLong);
                          },
                          [&](QWidget *box) {
                              answerer.forget();
                              pressOk(box);
                          },
                          [&](QWidget *d) { typeAndSave(d, "short.pdf"); }};
        const QString chosen =
            askSaveFileName(nullptr, {"Save the report as PDF", "PDF file (*.pdf)", "x.pdf", {}});
        QCOMPARE(chosen, dir.filePath("short.pdf"));
        // The number 304 is 300 letters plus the four bytes of ".pdf"; 255 is the limit of the
        // file system that holds the scratch folder.
        QCOMPARE(answerer.messages,
                 QStringList{"The name is 304 bytes long, but this folder takes file names of at "
                             "most 255 bytes.\n\nChoose a shorter name."});
        // One dialog, recorded twice: as it opened and again when the box over it was gone. It
        // kept its folder, so the last step sets none.
        QCOMPARE(answerer.dialogs.size(), 2);
        QCOMPARE(answerer.dialogs[1].folder, dir.path());
        QCOMPARE(answerer.unanswered, 0);
    }

    // The column problem holds a part of the expected message, or nothing when the name is
    // acceptable.
    void fileNameProblem_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("windowsNames");
        QTest::addColumn<QString>("problem");
        QTest::newRow("a plain name") << "run 1.dat" << false << "";
        QTest::newRow("255 bytes") << QString(255, u'a') << false << "";
        // One byte over the limit, where 255 still passes. The umlauts below reach the same 256,
        // at two bytes each in UTF-8.
        QTest::newRow("256 bytes") << QString(256, u'a') << false << "256 bytes long";
        // 128 characters, which Qt lets through: the limit is in bytes.
        QTest::newRow("256 bytes of umlauts")
            << QString(128, u'\u00e4') << false << "256 bytes long";
        QTest::newRow("a colon") << "a:b.dat" << false << "";
        QTest::newRow("a colon on FAT") << "a:b.dat" << true << "the character \u201c:\u201d";
        QTest::newRow("a backslash on FAT") << "a\\b.dat" << true << "\u201c\\\u201d";
        // A tab cannot be shown between quotes, so the message gives its code point.
        QTest::newRow("a tab on FAT") << "a\tb.dat" << true << "the character U+0009";
        QTest::newRow("a tab elsewhere") << "a\tb.dat" << false << "";
    }
    void fileNameProblem() {
        QFETCH(QString, name);
        QFETCH(bool, windowsNames);
        QFETCH(QString, problem);
        // The namespace is needed: inside this class the plain name means the test slot.
        const QString told = tarnwick::fileNameProblem(name, 255, windowsNames);
        // Every string contains the empty one, so an accepted name needs an exact comparison to
        // prove that nothing was reported.
        if (problem.isEmpty())
            QCOMPARE(told, QString());
        else
            QVERIFY2(told.contains(problem), qPrintable(told));
    }

    void reportFileName_data() {
        QTest::addColumn<QString>("radius");
        QTest::addColumn<QString>("name");
        QTest::newRow("50") << "50"
                            << "tarnwick-R50-report.pdf";
        // The blanks are ignored and the half goes up: 12.5 gives R13, where rounding to even
        // would give R12.
        QTest::newRow("as the report rounds it") << " 12.5 "
                                                 << "tarnwick-R13-report.pdf";
        QTest::newRow("exponent form") << "1e2"
                                       << "tarnwick-R100-report.pdf";
        QTest::newRow("no number") << "abc"
                                   << "tarnwick-report.pdf";
        QTest::newRow("empty") << ""
                               << "tarnwick-report.pdf";
        // Written out, this radius would have 301 digits, more than a file name can take, so the
        // name leaves it out.
        QTest::newRow("too many digits") << "1e300"
                                         << "tarnwick-report.pdf";
    }
    void reportFileName() {
        QFETCH(QString, radius);
        QFETCH(QString, name);
        QCOMPARE(tarnwick::reportFileName(radius.toStdString()), name);
    }

  private:
    // As a member it outlasts all the tests; the folder is deleted with the test object.
    QTemporaryDir settings_;
};

QTEST_MAIN(FileDialogsTest)
#include "FileDialogsTest.moc"
