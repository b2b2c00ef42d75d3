#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QDialog;
class QMainWindow;
class QUrl;

namespace tarnwick {

// The "&Help" menu, after the window's other menu-bar entries: the user guide
// (F1) and the layout of the data files, each a page bundled in the program,
// the About box (version, licence, build) and Qt's own.
class HelpMenu : public QObject {
    Q_OBJECT
  public:
    explicit HelpMenu(QMainWindow &window);

    void showUserGuide();
    void showFileFormats();
    void showAbout();

    // What the About box says.
    static QString aboutText();

  private:
    // The page in a window of its own beside the main window, raised when
    // already open; the main window stays usable.
    void showPage(QPointer<QDialog> &page, const char *name, const QString &title,
                  const QUrl &source);

    QMainWindow &window_;
    QPointer<QDialog> guide_;
    QPointer<QDialog> formats_;
};

} // namespace tarnwick
