#include "app/results/QtResultsServices.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

namespace tarnwick {

// The same settings file and key as the main window's data-file dialogs.
QString resultsStartFolder() {
    const QSettings settings(QSettings::UserScope, "tarnwick", "tarnwick");
    const QString last = settings.value("saveDialog/lastFolder").toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void rememberResultsFolderOf(const QString &chosenFile) {
    QSettings settings(QSettings::UserScope, "tarnwick", "tarnwick");
    settings.setValue("saveDialog/lastFolder", QFileInfo(chosenFile).absolutePath());
    settings.sync();
}

QStringList QtResultsServices::openDataFiles() {
    const QStringList chosen = QFileDialog::getOpenFileNames(
        window_, QStringLiteral("Open the data files of a run"), resultsStartFolder(),
        QStringLiteral("Data File (*.dat);;All files (*)"));
    if (!chosen.isEmpty())
        rememberResultsFolderOf(chosen.first());
    return chosen;
}

QString QtResultsServices::openStudyFolder() {
    const QString chosen = QFileDialog::getExistingDirectory(
        window_, QStringLiteral("Open the folder of a tarnwick-run study"), resultsStartFolder());
    if (!chosen.isEmpty())
        rememberResultsFolderOf(QDir(chosen).filePath("summary.tsv"));
    return chosen;
}

QString QtResultsServices::exportFileName(const QString &title, const QString &filter,
                                          const QString &suggestedName) {
    const QString chosen = QFileDialog::getSaveFileName(
        window_, title, QDir(resultsStartFolder()).filePath(suggestedName), filter);
    if (!chosen.isEmpty())
        rememberResultsFolderOf(chosen);
    return chosen;
}

int QtResultsServices::pngResolution(int suggested) {
    bool ok = false;
    const int dpi = QInputDialog::getInt(window_, QStringLiteral("PNG resolution"),
                                         QStringLiteral("Dots per inch at the figure's size:"),
                                         suggested, 72, 1200, 50, &ok);
    return ok ? dpi : 0;
}

void QtResultsServices::showMessage(const std::string &text) {
    QMessageBox box(QMessageBox::Information, window_ ? window_->windowTitle() : QString(),
                    QString::fromStdString(text), QMessageBox::Ok, window_);
    box.exec();
}

} // namespace tarnwick
