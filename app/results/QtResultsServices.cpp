#include "app/results/QtResultsServices.h"

#include <QFileDialog>

namespace tarnwick {

QStringList QtResultsServices::openDataFiles() {
    return QFileDialog::getOpenFileNames(window_, QStringLiteral("Open data files"), QString(),
                                         QStringLiteral("Data File (*.dat);;All files (*)"));
}

QString QtResultsServices::exportFileName(const QString &filter, const QString &suggestedName) {
    return QFileDialog::getSaveFileName(window_, QStringLiteral("Export"), suggestedName, filter);
}

} // namespace tarnwick
