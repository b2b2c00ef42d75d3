/*
 * Exercises printing through Qt in two ways. The printer tests write real PDF files into temporary
 * folders and read them back with the external pdftotext program, while scripted dialogs stand in
 * for the windows and record what the user would have been asked. The dialog tests open the real
 * message boxes and save dialog of QtReportDialogs; since those calls block, whenShown has to be
 * given the answer beforehand, and a timer delivers it once the window is up.
 */
#include "app/QtReportPrinter.h"
#include "ReportFixtures.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace tarnwick {
namespace {

// Answers as a test tells it to and keeps what it was shown.
class ScriptedDialogs : public ReportDialogs {
  public:
    bool answerYes = false;
    QString chosenFileName; // empty: the save dialog is cancelled

    QStringList questions;
    QStringList filters;
    QStringList failures;

    bool askYesNo(const QString &text) override {
        questions << text;
        return answerYes;
    }
    // The filter is recorded even when the answer is a cancel, so a test can tell a cancelled save
    // dialog from one that was never opened.
    QString askSaveFileName(const QString &filter, const QString &) override {
        filters << filter;
        return chosenFileName;
    }
    void showFailure(const QString &text) override { failures << text; }
};

using testing::afterDefaultRun;
using testing::august18th1999;
using testing::startUpFields;

// The start-up report as the PDF text reads back, blanks run together: a
// proportional font gives no exact columns.
const QStringList startUpLines{
    "Tarnwick 3.0",
    "99/8/18",
    "",
    "SIMULATION PARAMETERS:",
    "corral radius (nm) = 10",
    "diffusion coefficient (nm^2/s) = 1.00E+07",
    "surface concentration (molecules/nm^2) = 0.00E+00",
    "refilling flux (molecules/s*nm^2) = 1.25E-03",
    "time increment (s) = 30",
    "time allowed (s) = 300",
    "crystal density (molecules/nm^2) = 3.00E+00",
    "",
    "RESULTS:",
    "largest aggregate area occurs at x =",
    "unweighted area (nm^2) =",
    "",
    "most probable annulus for nucleation occurs at x =",
    "weighted area (nm^3) =",
};

QString pdftotext() {
    return QStandardPaths::findExecutable("pdftotext");
}

// The text lines of a PDF file, blanks run together, page ends dropped, and
// ligatures ("ffi" in "coefficient") back as their letters.
QStringList pdfLines(const QString &fileName) {
    QProcess process;
    process.start(pdftotext(), {"-layout", fileName, "-"});
    // A failed start, a run of over thirty seconds or a non-zero exit code comes back as a single
    // text line, so the caller's comparison fails and shows the reason.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {"pdftotext failed: " + QString::fromUtf8(process.readAllStandardError())};
    QStringList lines;
    // Compatibility normalization splits the ligatures; simplified() then turns "  corral radius
    // (nm) =  10" into "corral radius (nm) = 10" and strips the form feed that ends a page.
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split('\n'))
        lines << line.normalized(QString::NormalizationForm_KC).simplified();
    // Only the end is trimmed: the empty lines inside the report must stay, as tests compare them
    // and address lines by index.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Has to be a macro: QSKIP returns from the function it stands in, and from a helper function it
// would leave only the helper.
#define REQUIRE_PDFTOTEXT()                                                                        \
    do {                                                                                           \
        if (pdftotext().isEmpty())                                                                 \
            QSKIP("pdftotext is missing (install poppler-utils): the printed text cannot be "      \
                  "read back");                                                                    \
    } while (false)

// Runs answer on the next modal dialog of that kind once it is on screen.
template <typename Dialog> void whenShown(std::function<void(Dialog *)> answer) {
    // Must be set up before the call that opens the dialog, because that call blocks until the
    // dialog closes, and its event loop is what lets the timer fire. The application owns the
    // timer, which outlives this function.
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            dialog && dialog->isVisible()) {
            // Stopped before answering, because an answer may run the event loop itself and would
            // then be started a second time. Deletion is deferred as this code runs inside the
            // timer's own signal.
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start(10);
}

// A default-constructed QPrinterInfo is null and names no printer, so the tests take this path
// whatever printers the machine has.
QPrinterInfo noPrinter() {
    return {};
}

} // namespace

// Qt Test runs the private slots one after another; a slot ending in _data fills the table for the
// slot it is named after, which then runs once per row.
class QtReportPrinterTest : public QObject {
    Q_OBJECT

  private slots:
    void printsTheLinesInOrderIntoAPdfFile();
    void eachPrintIsADocumentOfItsOwn();
    void withoutDefaultPrinterOffersAPdfFile_data();
    void withoutDefaultPrinterOffersAPdfFile();
    void documentThatCannotStartIsReported_data();
    void documentThatCannotStartIsReported();
    void realQuestionBoxAnswers_data();
    void realQuestionBoxAnswers();
    void realSaveDialogGivesTheChosenName_data();
    void realSaveDialogGivesTheChosenName();
    void realFailureBoxShowsTheText();
};

void QtReportPrinterTest::printsTheLinesInOrderIntoAPdfFile() {
    REQUIRE_PDFTOTEXT();
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    QtReportPrinter printer(dialogs);
    printer.setPdfOutput(dir.filePath("report.pdf"));

    printReport(startUpFields(), 0.0, august18th1999, printer);

    QCOMPARE(dialogs.failures, QStringList());
    QCOMPARE(dialogs.questions, QStringList());
    QCOMPARE(pdfLines(dir.filePath("report.pdf")), startUpLines);
}

void QtReportPrinterTest::eachPrintIsADocumentOfItsOwn() {
    REQUIRE_PDFTOTEXT();
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    QtReportPrinter printer(dialogs);

    printer.setPdfOutput(dir.filePath("first.pdf"));
    printReport(startUpFields(), 0.0, august18th1999, printer);
    printer.setPdfOutput(dir.filePath("second.pdf"));
    printReport(afterDefaultRun(), 0.01, {2026, 12, 5}, printer);

    QCOMPARE(dialogs.failures, QStringList());
    QCOMPARE(pdfLines(dir.filePath("first.pdf")), startUpLines);
    const QStringList second = pdfLines(dir.filePath("second.pdf"));
    // Guards the indexes below, which count from zero and include the empty lines: index 13 is the
    // fourteenth line.
    QCOMPARE(second.size(), 18);
    QCOMPARE(second[1], QString("26/12/5"));
    QCOMPARE(second[6], QString("surface concentration (molecules/nm^2) = 1.00E-02"));
    QCOMPARE(second[13], QString("largest aggregate area occurs at x = 1"));
    QCOMPARE(second[17], QString("weighted area (nm^3) = 8.80E+01"));
}

void QtReportPrinterTest::withoutDefaultPrinterOffersAPdfFile_data() {
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<QString>("chosenFileName");
    QTest::addColumn<QStringList>("expectedFilters");
    QTest::addColumn<QStringList>("expectedFiles");

    const QStringList pdfFilter{"PDF file (*.pdf)"};
    QTest::newRow("yesAndAName") << true << "chosen.pdf" << pdfFilter << QStringList{"chosen.pdf"};
    QTest::newRow("yesAndANameWithoutSuffix")
        << true << "chosen" << pdfFilter << QStringList{"chosen.pdf"};
    QTest::newRow("yesThenCancelled") << true << "" << pdfFilter << QStringList();
    // A name is ready, yet after a no the save dialog must not be opened: no filter, no file.
    QTest::newRow("no") << false << "chosen.pdf" << QStringList() << QStringList();
}

void QtReportPrinterTest::withoutDefaultPrinterOffersAPdfFile() {
    QFETCH(bool, answerYes);
    QFETCH(QString, chosenFileName);
    QFETCH(QStringList, expectedFilters);
    QFETCH(QStringList, expectedFiles);

    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    dialogs.answerYes = answerYes;
    // An empty name has to stay empty to mean a cancel; dir.filePath would make a path of it.
    dialogs.chosenFileName = chosenFileName.isEmpty() ? QString() : dir.filePath(chosenFileName);
    QtReportPrinter printer(dialogs);
    printer.setDefaultPrinterLookup(&noPrinter);

    printReport(startUpFields(), 0.0, august18th1999, printer);

    QCOMPARE(dialogs.questions.size(), 1);
    QVERIFY2(dialogs.questions[0].contains("No default printer is set up"),
             qPrintable(dialogs.questions[0]));
    QCOMPARE(dialogs.filters, expectedFilters);
    QCOMPARE(dialogs.failures, QStringList());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), expectedFiles);
    // Optional here, unlike in the tests above, so that the checks on questions, filters and files
    // run without pdftotext.
    if (!expectedFiles.isEmpty() && !pdftotext().isEmpty())
        QCOMPARE(pdfLines(dir.filePath(expectedFiles[0])), startUpLines);
}

void QtReportPrinterTest::documentThatCannotStartIsReported_data() {
    QTest::addColumn<bool>("throughNoDefaultPrinter");
    QTest::newRow("pdfOutputInAMissingFolder") << false;
    QTest::newRow("chosenPdfFileInAMissingFolder") << true;
}

void QtReportPrinterTest::documentThatCannotStartIsReported() {
    QFETCH(bool, throughNoDefaultPrinter);

    QTemporaryDir dir;
    const QString missingFolder = dir.filePath("missing");
    const QString unwritable = missingFolder + "/report.pdf";
    ScriptedDialogs dialogs;
    QtReportPrinter printer(dialogs);
    if (throughNoDefaultPrinter) {
        printer.setDefaultPrinterLookup(&noPrinter);
        dialogs.answerYes = true;
        dialogs.chosenFileName = unwritable;
    } else {
        printer.setPdfOutput(unwritable);
    }

    // Has to come before the print that gives the warning; the test fails if the warning never
    // arrives.
    QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
    printReport(startUpFields(), 0.0, august18th1999, printer);

    // Told once, naming the file and why, though eighteen lines went nowhere.
    QCOMPARE(dialogs.failures.size(), 1);
    QVERIFY2(dialogs.failures[0].contains(QDir::toNativeSeparators(unwritable)),
             qPrintable(dialogs.failures[0]));
    QVERIFY2(dialogs.failures[0].contains("the folder " + QDir::toNativeSeparators(missingFolder) +
                                          " does not exist"),
             qPrintable(dialogs.failures[0]));
    QVERIFY(!QFileInfo::exists(missingFolder));

    // The next Print starts afresh.
    const QString good = dir.filePath("report.pdf");
    if (throughNoDefaultPrinter)
        dialogs.chosenFileName = good;
    else
        printer.setPdfOutput(good);
    printReport(startUpFields(), 0.0, august18th1999, printer);
    // The list is never cleared, so one entry still means that the second print added no failure.
    QCOMPARE(dialogs.failures.size(), 1);
    // The size is zero for a file that does not exist, so this checks both presence and content.
    QVERIFY(QFileInfo(good).size() > 0);
}

void QtReportPrinterTest::realQuestionBoxAnswers_data() {
    QTest::addColumn<QMessageBox::StandardButton>("button");
    QTest::addColumn<bool>("expected");
    QTest::newRow("yes") << QMessageBox::Yes << true;
    QTest::newRow("no") << QMessageBox::No << false;
}

void QtReportPrinterTest::realQuestionBoxAnswers() {
    QFETCH(QMessageBox::StandardButton, button);
    QFETCH(bool, expected);

    // The name is global to the process and differs from the one in the failure box test, so the
    // title is seen to follow it.
    QCoreApplication::setApplicationName("corral");
    QString shown;
    QString title;
    // The captured references stay valid because the answer runs inside askYesNo below; the texts
    // are taken before the click closes the box.
    whenShown<QMessageBox>([&](QMessageBox *box) {
        shown = box->text();
        title = box->windowTitle();
        QTest::mouseClick(box->button(button), Qt::LeftButton);
    });
    QtReportDialogs dialogs;
    QCOMPARE(dialogs.askYesNo("Save the report as a PDF file instead?"), expected);
    QCOMPARE(shown, QString("Save the report as a PDF file instead?"));
    QCOMPARE(title, QString("corral"));
}

void QtReportPrinterTest::realSaveDialogGivesTheChosenName_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted") << true;
    QTest::newRow("cancelled") << false;
}

void QtReportPrinterTest::realSaveDialogGivesTheChosenName() {
    QFETCH(bool, accept);

    QTemporaryDir dir;
    // Also handed to the dialog as the proposed name, so a click on Save alone returns it.
    const QString chosen = dir.filePath("chosen.pdf");
    QStringList filters;
    whenShown<QFileDialog>([&](QFileDialog *dialog) {
        filters = dialog->nameFilters();
        // Save is enabled once the dialog has looked the folder up.
        QPushButton *save = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
        // If Save is not enabled within five seconds, Escape closes the dialog, so the test fails
        // on the name instead of hanging in askSaveFileName.
        if (accept && QTest::qWaitFor([save] { return save->isEnabled(); }, 5000))
            QTest::mouseClick(save, Qt::LeftButton);
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QtReportDialogs dialogs;
    const QString name = dialogs.askSaveFileName("PDF file (*.pdf)", chosen);
    QCOMPARE(filters, QStringList{"PDF file (*.pdf)"});
    QCOMPARE(name, accept ? chosen : QString());
}

void QtReportPrinterTest::realFailureBoxShowsTheText() {
    // Titled with the program's name, as the window's other message boxes.
    QCoreApplication::setApplicationName("tarnwick3");
    QString shown;
    QString title;
    whenShown<QMessageBox>([&](QMessageBox *box) {
        shown = box->text();
        title = box->windowTitle();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    QtReportDialogs dialogs;
    dialogs.showFailure("The report could not be saved.");
    QCOMPARE(shown, QString("The report could not be saved."));
    QCOMPARE(title, QString("tarnwick3"));
}

} // namespace tarnwick

// Builds a main with a QApplication, which the dialogs and whenShown need. The generated moc code
// is included after the class because it needs the full definition.
QTEST_MAIN(tarnwick::QtReportPrinterTest)
#include "QtReportPrinterTest.moc"
