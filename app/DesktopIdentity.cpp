#include "app/DesktopIdentity.h"

#include "app/CommandLine.h"

#include <QGuiApplication>
#include <QString>

namespace tarnwick {

QIcon programIcon() {
    // The installed icon where the desktop's theme has it; the same drawing
    // from the program otherwise.
    return QIcon::fromTheme(QStringLiteral("tarnwick"),
                            QIcon(QStringLiteral(":/tarnwick/tarnwick.svg")));
}

void applyDesktopIdentity(const char *programName) {
    const QString name = QString::fromUtf8(programName);
    QGuiApplication::setApplicationName(name);
    QGuiApplication::setApplicationVersion(QString::fromUtf8(programVersion()));
    // The window's entry is the .desktop file of the same name.
    QGuiApplication::setDesktopFileName(name);
    QGuiApplication::setWindowIcon(programIcon());
}

} // namespace tarnwick
