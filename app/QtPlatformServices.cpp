#include "app/QtPlatformServices.h"

#include "app/FileDialogs.h"

#include <QDate>
#include <QGuiApplication>
#include <QMessageBox>

#include <utility>

namespace tarnwick {
namespace {

// "Data File (*.dat)|*.dat" as Qt writes a filter: the description, with the
// pattern in brackets unless the description already shows it.
QString qtFilter(const std::string &filter) {
    const QString text = QString::fromStdString(filter);
    const qsizetype bar = text.indexOf(u'|');
    if (bar < 0)
        return text;
    const QString description = text.left(bar);
    const QString pattern = text.mid(bar + 1);
    if (description.contains(u'(' + pattern + u')'))
        return description;
    return description + QStringLiteral(" (") + pattern + u')';
}

QString dialogTitle(DataFile file) {
    switch (file) {
    case DataFile::profile:
        return QStringLiteral("Save the radius profiles (ProfileFile)");
    case DataFile::area:
        return QStringLiteral("Save the areas (AreaFile)");
    }
    return {};
}

// A modal box or dialog shows the ordinary pointer, even while the program's
// pointer is busy.
class OrdinaryPointer {
  public:
    explicit OrdinaryPointer(bool busy) : busy_(busy) {
        if (busy_)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~OrdinaryPointer() {
        if (busy_)
            QGuiApplication::restoreOverrideCursor();
    }
    OrdinaryPointer(const OrdinaryPointer &) = delete;
    OrdinaryPointer &operator=(const OrdinaryPointer &) = delete;

  private:
    bool busy_;
};

} // namespace

QtPlatformServices::QtPlatformServices(QString programName)
    : programName_(std::move(programName)) {}

QtPlatformServices::~QtPlatformServices() {
    setBusyPointer(false);
}

void QtPlatformServices::showMessage(const std::string &text) {
    const OrdinaryPointer pointer(busy_);
    QMessageBox box(QMessageBox::NoIcon, programName_, QString::fromStdString(text),
                    QMessageBox::Ok, window_);
    box.exec();
}

bool QtPlatformServices::askYesNo(const std::string &text) {
    const OrdinaryPointer pointer(busy_);
    QMessageBox box(QMessageBox::Question, programName_, QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, window_);
    box.setDefaultButton(QMessageBox::No); // Enter must not start a run that may not fit
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::string QtPlatformServices::showSaveDialog(DataFile file, const std::string &filter,
                                               const std::string &fileName) {
    const OrdinaryPointer pointer(busy_);
    const QString chosen = askSaveFileName(window_, {dialogTitle(file), qtFilter(filter),
                                                     QString::fromStdString(fileName),
                                                     QStringLiteral("CommonDialog1")});
    // Cancelled, or saved on a pattern such as the initial "*.dat", which
    // names no file: the dialog comes back.
    return chosen.isEmpty() ? fileName : chosen.toStdString();
}

void QtPlatformServices::setBusyPointer(bool busy) {
    // The override cursor is a stack; the program's pointer is one state.
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

CalendarDate QtPlatformServices::today() {
    const QDate date = QDate::currentDate();
    return {date.year(), date.month(), date.day()};
}

} // namespace tarnwick
