/*
 * Fills the window's Help menu and answers its four entries. The two page entries hand their own
 * dialog pointer to one shared routine, so each page has at most one dialog at a time and both can
 * be open together. The About text is put together separately from the box that shows it, and Qt's
 * own box is called directly.
 */
#include "app/HelpMenu.h"

#include "app/CommandLine.h"
#include "app/DesktopIdentity.h"
#include "common/ProgramAbout.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace tarnwick {

// The window is also the QObject parent, so it deletes this object and the reference stays valid
// for as long as the menu can be used.
HelpMenu::HelpMenu(QMainWindow &window) : QObject(&window), window_(window) {
    QMenu *menu = window.menuBar()->addMenu(QStringLiteral("&Help"));
    menu->setObjectName("mnuHelp");
    auto entry = [menu](const char *name, const char *caption) {
        QAction *action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromUtf8(name));
        return action;
    };
    QAction *guide = entry("mnuGuide", "User guide");
    guide->setShortcut(QKeySequence::HelpContents);
    QAction *formats = entry("mnuFileFormats", "Data file formats");
    menu->addSeparator();
    QAction *about = entry("mnuAbout", "About Tarnwick");
    QAction *aboutQt = entry("mnuAboutQt", "About Qt");

    connect(guide, &QAction::triggered, this, &HelpMenu::showUserGuide);
    connect(formats, &QAction::triggered, this, &HelpMenu::showFileFormats);
    connect(about, &QAction::triggered, this, &HelpMenu::showAbout);
    connect(aboutQt, &QAction::triggered, &window, [&window] { QMessageBox::aboutQt(&window); });
}

void HelpMenu::showUserGuide() {
    showPage(guide_, "UserGuide", QStringLiteral("Tarnwick user guide"),
             QUrl(QStringLiteral("qrc:/tarnwick/guide.md")));
}

void HelpMenu::showFileFormats() {
    showPage(formats_, "FileFormats", QStringLiteral("Tarnwick data file formats"),
             QUrl(QStringLiteral("qrc:/tarnwick/file-formats.md")));
}

void HelpMenu::showPage(QPointer<QDialog> &page, const char *name, const QString &title,
                        const QUrl &source) {
    // The reference is to guide_ or formats_. Closing the dialog deletes it, which sets the
    // QPointer back to null, so the next call builds a new one; while it is open, this block is
    // skipped.
    if (!page) {
        page = new QDialog(&window_);
        page->setObjectName(QString::fromUtf8(name));
        page->setWindowTitle(title);
        page->setAttribute(Qt::WA_DeleteOnClose);
        auto *text = new QTextBrowser(page);
        text->setObjectName("pageText");
        text->setOpenExternalLinks(true);
        text->setSource(source, QTextDocument::MarkdownResource);
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(text);
        page->resize(760, 640);
    }
    page->show();
    page->raise();
    page->activateWindow();
}

QString HelpMenu::aboutText() {
    // The five texts go in with one call, so a percent sign followed by a digit inside one of them
    // is not taken for a place marker.
    return QStringLiteral("Tarnwick %1 (%2)\n\n"
                          "The growth of a two-dimensional aggregate inside a circular corral.\n\n"
                          "%3\n\n%4 Running on Qt %5.")
        .arg(QString::fromUtf8(programVersion()), QApplication::applicationName(),
             QString::fromUtf8(licenceNotice()), QString::fromUtf8(buildDescription()),
             QString::fromUtf8(qVersion()));
}

void HelpMenu::showAbout() {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("About Tarnwick"), aboutText(),
                    QMessageBox::Ok, &window_);
    box.setObjectName("AboutBox");
    // Without this, Qt would guess the format from the text itself.
    box.setTextFormat(Qt::PlainText);
    box.setIconPixmap(programIcon().pixmap(64, 64));
    box.exec();
}

} // namespace tarnwick
