#pragma once

#include <QIcon>

namespace tarnwick {

// The program as the desktop knows it: its name and version, the menu entry
// it belongs to (corral.desktop, tarnwick3.desktop) and the icon, bundled in
// the program so that a build run from the tree shows it too.
void applyDesktopIdentity(const char *programName);

QIcon programIcon();

} // namespace tarnwick
