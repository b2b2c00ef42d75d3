/*
 * Draws report lines onto a printer or into a PDF file, one document at a time. The first line of
 * a document opens it: a destination is chosen, if need be by asking the user, and the painter is
 * started there. Later lines go below one another until endDoc closes the document, after which
 * the next line opens a new one. If opening fails or the user declines, the rest of that
 * document's lines are discarded, so the question or failure appears once per document and not
 * once per line.
 */
#include "app/QtReportPrinter.h"

#include "app/FileDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMessageBox>

#ifdef TARNWICK_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace tarnwick {

namespace {

QString boxTitle() {
    return QStringLiteral("Tarnwick 3.0");
}

// The title of the report's message boxes: the program's name, as on the
// window's other message boxes. The save dialog says what it saves.
QString dialogTitle() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? boxTitle() : name;
}

QString pdfFilter() {
    return QStringLiteral("PDF file (*.pdf)");
}

QString noDefaultPrinterQuestion() {
    return QStringLiteral("No default printer is set up, so the report cannot be printed. "
                          "To print it, set up a default printer in the system's printer "
                          "settings and choose Print again.\n\n"
                          "Save the report as a PDF file instead?");
}

// What the print system said about the last request, when it said no.
QString printSystemComplaint() {
#ifdef TARNWICK_HAVE_CUPS
    // IPP numbers its success statuses first and this is the last of them, so a greater value
    // means the request did not succeed.
    if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        return QString::fromUtf8(cupsLastErrorString());
#endif
    // Empty stands for no known complaint, also in a build without CUPS. cannotStartText then
    // gives a general reason, and finishDocument stays silent.
    return {};
}

// Why a PDF file could not be opened, as far as the file system tells.
QString pdfFileProblem(const QString &fileName) {
    // The checks run from the outer cause to the inner: a missing folder comes first, because
    // nothing about the file can be told without it.
    const QFileInfo file(fileName);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("the folder %1 does not exist")
            .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    if (file.exists() && !file.isWritable())
        return QStringLiteral("the file may not be written to");
    if (!folder.isWritable())
        return QStringLiteral("the folder %1 may not be written to")
            .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    // Left for causes the checks do not tell apart, for example a name that belongs to a folder.
    return QStringLiteral("the file could not be opened for writing");
}

QString cannotStartText(const QPrinter &printer) {
    // The output format decides whom to ask for the reason: the file system for a PDF file, the
    // print system for a printer. Both texts go into one arg call, so a %2 inside a file name is
    // not taken for a placeholder.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return QStringLiteral("The report could not be saved as %1: %2.\n\n"
                              "Choose Print again and save it in a folder you may write to.")
            .arg(QDir::toNativeSeparators(printer.outputFileName()),
                 pdfFileProblem(printer.outputFileName()));
    QString reason = printSystemComplaint();
    if (reason.isEmpty())
        reason = QStringLiteral("the printer did not accept the document");
    return QStringLiteral("The report could not be printed on the printer \"%1\": %2.\n\n"
                          "Check the printer in the system's printer settings and choose "
                          "Print again.")
        .arg(printer.printerName(), reason);
}

// The reason is shown for a printer only; the PDF text does without it.
QString cannotFinishText(const QPrinter &printer, const QString &reason) {
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return QStringLiteral("The report could not be written completely to %1.\n\n"
                              "Choose Print again and save it in a folder you may write to.")
            .arg(QDir::toNativeSeparators(printer.outputFileName()));
    return QStringLiteral("The print system did not take the report for the printer \"%1\": "
                          "%2.\n\n"
                          "Check the printer in the system's printer settings and choose "
                          "Print again.")
        .arg(printer.printerName(), reason);
}

} // namespace

QString QtReportDialogs::title() const {
    return boxTitle_.isEmpty() ? dialogTitle() : boxTitle_;
}

// Yes is the default button, so Enter goes on to the save dialog.
bool QtReportDialogs::askYesNo(const QString &text) {
    return QMessageBox::question(parent_, title(), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

QString QtReportDialogs::askSaveFileName(const QString &filter, const QString &fileName) {
    // The namespace is needed: inside this member its own name hides the free function.
    return tarnwick::askSaveFileName(
        parent_, {QStringLiteral("Save the report as PDF"), filter, fileName, {}});
}

void QtReportDialogs::showFailure(const QString &text) {
    QMessageBox::warning(parent_, title(), text);
}

// Works without further setup, as both lookups start with a default. The dialogs are held by
// reference and must outlive the printer.
QtReportPrinter::QtReportPrinter(ReportDialogs &dialogs)
    : dialogs_(dialogs), findDefaultPrinter_(&QPrinterInfo::defaultPrinter),
      suggestedPdfName_([] { return reportFileName(""); }) {}

// Must hold a callable function, since choosePrinter calls it unchecked.
void QtReportPrinter::setSuggestedPdfName(std::function<QString()> name) {
    suggestedPdfName_ = std::move(name);
}

// Read when a document opens, so a document already open keeps its destination. An empty name
// brings back the default printer.
void QtReportPrinter::setPdfOutput(const QString &fileName) {
    pdfOutput_ = fileName;
}

void QtReportPrinter::setDefaultPrinterLookup(std::function<QPrinterInfo()> lookup) {
    findDefaultPrinter_ = std::move(lookup);
}

void QtReportPrinter::printLine(const std::string &text) {
    if (!lineStarts())
        return;
    // Measured for the painter's device, because a printer's pixels are much finer than the
    // screen's.
    const QFontMetricsF metrics(painter_.font(), painter_.device());
    // drawText places the baseline, so the ascent is added to the line's top. With an ascent of
    // 150 and a spacing of 200, the first baselines lie at 150 and 350.
    painter_.drawText(QPointF(0, lineTop_ + metrics.ascent()), QString::fromStdString(text));
    lineTop_ += metrics.lineSpacing();
}

// Opens the document too when it comes first, so a leading empty line still takes its space.
void QtReportPrinter::printEmptyLine() {
    if (!lineStarts())
        return;
    lineTop_ += QFontMetricsF(painter_.font(), painter_.device()).lineSpacing();
}

void QtReportPrinter::endDoc() {
    if (state_ == State::printing)
        finishDocument();
    // The painter has ended by now, as it must before its printer goes. Going back to idle also
    // ends dropping, so the next document asks afresh.
    printer_.reset();
    state_ = State::idle;
}

bool QtReportPrinter::lineStarts() {
    // openDocument is tried only from idle; either result leaves idle until endDoc.
    if (state_ == State::idle)
        state_ = openDocument() ? State::printing : State::dropping;
    return state_ == State::printing;
}

bool QtReportPrinter::openDocument() {
    printer_ = choosePrinter();
    if (!printer_)
        return false;
    // The name has to be set before the painter begins, which is when the print job starts.
    printer_->setDocName(boxTitle());
    if (!painter_.begin(printer_.get())) {
        // The text is built from the printer's name and format, so it comes before the reset.
        dialogs_.showFailure(cannotStartText(*printer_));
        printer_.reset();
        return false;
    }
    lineTop_ = 0;
    return true;
}

std::unique_ptr<QPrinter> QtReportPrinter::choosePrinter() {
    // A file set beforehand skips the printer lookup, the question and the save dialog.
    QString pdfFile = pdfOutput_;
    if (pdfFile.isEmpty()) {
        const QPrinterInfo info = findDefaultPrinter_();
        if (!info.isNull())
            return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        // Left to itself, Qt would print on whichever printer it finds first,
        // or, with none, quietly write nothing anywhere.
        if (!dialogs_.askYesNo(noDefaultPrinterQuestion()))
            return nullptr;
        pdfFile = dialogs_.askSaveFileName(pdfFilter(), suggestedPdfName_());
        if (pdfFile.isEmpty())
            return nullptr;
        // "report" becomes "report.pdf", while "report.txt" keeps its ending.
        if (QFileInfo(pdfFile).suffix().isEmpty())
            pdfFile += QStringLiteral(".pdf");
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Set outright, so the document is a PDF even under a name such as "report.txt".
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdfFile);
    return printer;
}

void QtReportPrinter::finishDocument() {
    if (!painter_.end()) {
        dialogs_.showFailure(cannotFinishText(*printer_, QStringLiteral("the document could not "
                                                                        "be completed")));
        // One message is enough: the print system is not asked about a document that never got
        // finished.
        return;
    }
    // Qt hands the finished job to the print system and reports success
    // whatever the answer; only the print system knows whether it took it.
    if (printer_->outputFormat() == QPrinter::NativeFormat) {
        // Read straight after the painter's end, since a later request would replace the answer.
        const QString complaint = printSystemComplaint();
        if (!complaint.isEmpty())
            dialogs_.showFailure(cannotFinishText(*printer_, complaint));
    }
}

} // namespace tarnwick
