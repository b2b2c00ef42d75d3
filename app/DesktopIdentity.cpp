#include "app/DesktopIdentity.h"

#include "app/CommandLine.h"

#include <QGuiApplication>
#include <QString>

namespace tarnwick {

QIcon programIcon() {
    return QIcon(QStringLiteral(":/tarnwick/tarnwick.svg"));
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
