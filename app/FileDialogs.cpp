/*
 * Shows a save dialog that refuses unusable names and remembers the chosen folder. askSaveFileName
 * picks the starting folder and name, and CheckedSaveDialog runs the typed name through
 * fileNameProblem before it lets Save close the dialog. That check finds the nearest existing
 * folder, asks its file system for the longest name and whether it follows Windows rules, and
 * tests the name against both. Only an accepted path that is no pattern is returned and has its
 * folder stored.
 */
#include "app/FileDialogs.h"

#include "common/Conversions.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>

#include <climits>
#include <sys/vfs.h>
#include <unistd.h>

namespace tarnwick {
namespace {

// Both programs share one settings file: they are the same program.
QSettings dialogSettings() {
    return QSettings(QSettings::UserScope, QStringLiteral("tarnwick"), QStringLiteral("tarnwick"));
}
const QString lastFolderKey = QStringLiteral("saveDialog/lastFolder");

bool isPattern(const QString &name) {
    return name.contains(u'*') || name.contains(u'?');
}

// The folder itself or, for one not made yet, the nearest that exists.
QString existingFolder(QString folder) {
    // For /home/a/new/x with only /home/a present this climbs two steps and returns /home/a. The
    // comparison with the parent ends the climb when it can go no higher.
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return QDir::rootPath();
        folder = parent;
    }
    return folder;
}

// A folder statfs cannot read counts as one without Windows rules, so a name is then tested for
// length and NUL alone.
bool takesWindowsNamesOnly(const QString &folder) {
    struct statfs fs {};
    if (statfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44UL:     // FAT
    case 0x2011bab0UL: // exFAT
    case 0x5346544eUL: // NTFS
    case 0x517bUL:     // SMB
    case 0xff534d42UL: // CIFS
    case 0xfe534d42UL: // SMB2
        return true;
    default:
        return false;
    }
}

// Save is greyed out by Qt for a name that is too long, with nothing said;
// this dialog keeps it pressable and says why on Save.
class CheckedSaveDialog : public QFileDialog {
  public:
    CheckedSaveDialog(QWidget *parent, const QString &title) : QFileDialog(parent, title) {
        // The lookup below needs Qt's own widgets, which a native dialog does not have, and
        // AcceptSave must be set before it for a Save button to exist.
        setOption(QFileDialog::DontUseNativeDialog);
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        if (auto *buttons = findChild<QDialogButtonBox *>())
            save_ = buttons->button(QDialogButtonBox::Save);
        if (save_)
            save_->installEventFilter(this);
    }

    void accept() override {
        const QString problem = typedNameProblem();
        if (!problem.isEmpty()) {
            QMessageBox::warning(this, windowTitle(), problem);
            return;
        }
        QFileDialog::accept();
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // setEnabled sends another EnabledChange, but the button is enabled by then, so the filter
        // does not repeat itself.
        if (watched == save_ && event->type() == QEvent::EnabledChange && !save_->isEnabled() &&
            !typedNameProblem().isEmpty())
            save_->setEnabled(true);
        return QFileDialog::eventFilter(watched, event);
    }

  private:
    // A folder, a pattern or no selection is no problem here; those are left to QFileDialog and
    // askSaveFileName.
    QString typedNameProblem() const {
        const QStringList files = selectedFiles();
        if (files.isEmpty() || QFileInfo(files.first()).isDir() ||
            isPattern(QFileInfo(files.first()).fileName()))
            return {};
        return fileNameProblem(files.first());
    }

    QPushButton *save_ = nullptr;
};

} // namespace

QString rememberedFolder() {
    const QString last = dialogSettings().value(lastFolderKey).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void rememberFolderOf(const QString &chosenFile) {
    QSettings settings = dialogSettings();
    settings.setValue(lastFolderKey, QFileInfo(chosenFile).absolutePath());
    settings.sync();
}

QString askSaveFileName(QWidget *parent, const SaveDialogRequest &request) {
    CheckedSaveDialog dialog(parent, request.title);
    if (!request.objectName.isEmpty())
        dialog.setObjectName(request.objectName);
    dialog.setNameFilter(request.filter);
    const QFileInfo suggested(request.suggestedName);
    // A suggestion of /tmp/a.pdf opens /tmp with a.pdf filled in; a bare name opens in the
    // remembered folder.
    dialog.setDirectory(suggested.isAbsolute() ? suggested.absolutePath() : rememberedFolder());
    dialog.selectFile(suggested.isAbsolute() ? suggested.fileName() : request.suggestedName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    // Leaves before the folder is stored, so a pattern does not change the remembered one.
    if (chosen.isEmpty() || isPattern(QFileInfo(chosen.first()).fileName()))
        return {};
    rememberFolderOf(chosen.first());
    return chosen.first();
}

QString fileNameProblem(const QString &name, long maxBytes, bool windowsNames) {
    // Counted in encoded bytes, not characters: in UTF-8, 200 letters é take 400 bytes and exceed
    // a limit of 255. A maxBytes of 0 or less skips the test.
    const qsizetype bytes = QFile::encodeName(name).size();
    if (maxBytes > 0 && bytes > maxBytes)
        return QStringLiteral("The name is %1 bytes long, but this folder takes file names of at "
                              "most %2 bytes.\n\nChoose a shorter name.")
            .arg(bytes)
            .arg(maxBytes);
    for (const QChar c : name) {
        const bool control = c.unicode() < 0x20 || c.unicode() == 0x7f;
        // NUL is refused everywhere, the other characters only under Windows rules. A control
        // character is shown by its code: a tab, 0x09, becomes U+0009.
        if (c.isNull() || (windowsNames && (control || QStringLiteral("\"*:<>?\\|").contains(c)))) {
            const QString shown =
                control ? QStringLiteral("U+") +
                              QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0')
                        : QStringLiteral("\u201c%1\u201d").arg(c);
            return QStringLiteral("The name holds the character %1, which the file system of "
                                  "this folder does not allow in file names.\n\n"
                                  "Choose a name without it.")
                .arg(shown);
        }
    }
    return {};
}

QString fileNameProblem(const QString &path) {
    const QFileInfo file(path);
    const QString folder = existingFolder(file.absolutePath());
    long maxBytes = pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    // pathconf gives -1 on an error or when there is no limit, and NAME_MAX then stands in.
    if (maxBytes <= 0)
        maxBytes = NAME_MAX;
    return fileNameProblem(file.fileName(), maxBytes, takesWindowsNamesOnly(folder));
}

QString reportFileName(const std::string &corralradiusText) {
    if (isNumeric(corralradiusText)) {
        const std::string radius = formatNumber(corralradiusText, NumberPattern::Whole);
        // A formatted radius longer than 12 characters gets the plain name.
        if (radius.size() <= 12)
            return QStringLiteral("tarnwick-R%1-report.pdf").arg(QString::fromStdString(radius));
    }
    return QStringLiteral("tarnwick-report.pdf");
}

} // namespace tarnwick
