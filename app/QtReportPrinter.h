#pragma once

// The printed report on the system's default printer, with a PDF file as the
// way out when no default printer is set up.
//
// The window keeps one printer for its lifetime and hands it to every Print:
//     QtReportDialogs dialogs(this, "Print the report");
//     QtReportPrinter printer(dialogs);
//     printReport(fields, conc, today, printer); // cmdPrint and mnuPrint alike
// Each printReport is one document. Every failure is told to the user through
// the dialogs before printReport returns; nothing is thrown, and the window's
// texts are never touched.

#include "output/PrintedReport.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QWidget;

namespace tarnwick {

// What printing asks of the user; tests replace it with a scripted double.
class ReportDialogs {
  public:
    virtual ~ReportDialogs() = default;

    // A modal question with Yes and No; true for Yes.
    virtual bool askYesNo(const QString &text) = 0;
    // The modal file-save dialog; the chosen name, or empty when cancelled.
    virtual QString askSaveFileName(const QString &filter, const QString &fileName) = 0;
    // A modal message box with the text and an OK button; returns when closed.
    virtual void showFailure(const QString &text) = 0;
};

// The real dialogs over the parent window: QMessageBox, and the window's
// save dialog (FileDialogs), titled for the report, in the remembered folder.
class QtReportDialogs final : public ReportDialogs {
  public:
    // boxTitle titles the question and failure boxes; empty: the program's name.
    explicit QtReportDialogs(QWidget *parent = nullptr, QString boxTitle = {})
        : parent_(parent), boxTitle_(std::move(boxTitle)) {}

    bool askYesNo(const QString &text) override;
    QString askSaveFileName(const QString &filter, const QString &fileName) override;
    void showFailure(const QString &text) override;

  private:
    QString title() const;

    QWidget *parent_;
    QString boxTitle_;
};

class QtReportPrinter final : public ReportPrinter {
  public:
    explicit QtReportPrinter(ReportDialogs &dialogs);

    // Every following document goes into this PDF file instead of a printer.
    void setPdfOutput(const QString &fileName);
    // How the system's default printer is found; tests give one that finds none.
    void setDefaultPrinterLookup(std::function<QPrinterInfo()> lookup);
    // The name the PDF file's save dialog suggests, asked for at each Print.
    void setSuggestedPdfName(std::function<QString()> name);

    void printLine(const std::string &text) override;
    void printEmptyLine() override;
    void endDoc() override;

  private:
    enum class State {
        idle,     // between documents
        printing, // a document is open on printer_
        dropping, // this document failed or was declined; its lines go nowhere
    };

    // Opens the document on the first line; false when its lines go nowhere.
    bool lineStarts();
    bool openDocument();
    std::unique_ptr<QPrinter> choosePrinter();
    void finishDocument();

    ReportDialogs &dialogs_;
    std::function<QPrinterInfo()> findDefaultPrinter_;
    std::function<QString()> suggestedPdfName_;
    QString pdfOutput_;
    State state_ = State::idle;
    std::unique_ptr<QPrinter> printer_; // before painter_, which must end first
    QPainter painter_;
    qreal lineTop_ = 0; // top of the next line, device pixels from the page top
};

} // namespace tarnwick
