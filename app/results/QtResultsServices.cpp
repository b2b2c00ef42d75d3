/*
 * Puts the results window's questions to the user in modal dialogs. The two open dialogs start in
 * the remembered folder and update it after a choice; cancelling returns an empty list or string
 * and leaves it unchanged. window_ is a QPointer, so once the window is destroyed the dialogs get
 * a null parent instead of a dangling one.
 */
#include "app/results/QtResultsServices.h"

#include "app/FileDialogs.h"
#include "app/results/FigureSettingsDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace tarnwick {

QStringList QtResultsServices::openDataFiles() {
    const QStringList chosen = QFileDialog::getOpenFileNames(
        window_, QStringLiteral("Open the data files of a run"), rememberedFolder(),
        QStringLiteral("Data File (*.dat);;All files (*)"));
    if (!chosen.isEmpty())
        rememberFolderOf(chosen.first());
    return chosen;
}

QString QtResultsServices::openStudyFolder() {
    const QString chosen = QFileDialog::getExistingDirectory(
        window_, QStringLiteral("Open the folder of a tarnwick-run study"), rememberedFolder());
    // rememberFolderOf is given a file's path elsewhere, so the folder is passed as the path of a
    // file inside it.
    if (!chosen.isEmpty())
        rememberFolderOf(QDir(chosen).filePath("summary.tsv"));
    return chosen;
}

QString QtResultsServices::exportFileName(const QString &title, const QString &filter,
                                          const QString &suggestedName) {
    // The main window's save dialog: the same remembered folder, and a name the
    // folder cannot take is refused with the reason.
    return askSaveFileName(window_, {title, filter, suggestedName, QString()});
}

std::optional<FigureSettings> QtResultsServices::figureSettings(ExportFormat format,
                                                                const FigureSettings &suggested) {
    FigureSettingsDialog dialog(format, suggested, window_);
    // Cancelling yields nullopt, which a caller can tell from settings left at their defaults.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.settings();
}

void QtResultsServices::showMessage(const std::string &text) {
    QMessageBox box(QMessageBox::Information, window_ ? window_->windowTitle() : QString(),
                    QString::fromStdString(text), QMessageBox::Ok, window_);
    box.exec();
}

} // namespace tarnwick
