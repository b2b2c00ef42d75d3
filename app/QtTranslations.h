#pragma once

class QCoreApplication;

namespace tarnwick {

// Installs Qt's own translations (qtbase_<language>.qm, Debian's
// qt6-translations-l10n) for the user's locale, so that Qt's dialogs and
// standard buttons speak the same language throughout. The window's own texts
// stay as they are. False when Qt has none for the locale (English among them)
// or they are not installed.
bool installQtTranslations(QCoreApplication &application);

} // namespace tarnwick
