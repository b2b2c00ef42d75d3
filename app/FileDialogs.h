#pragma once

// The programs' save dialogs, all through one service: Qt's own
// (widget-based) file dialog, titled for what it saves, opening in the folder
// of the file chosen last in any of them (kept in the user's settings, so
// also after a restart), with a suggested name. A name the folder's file
// system cannot take is refused with the reason, and the dialog stays open.
//
//     const QString path = askSaveFileName(window, {"Save the report as PDF",
//                                          "PDF file (*.pdf)", "tarnwick-R50-report.pdf"});
//     if (path.isEmpty()) ... // cancelled, or Save on a pattern such as "*.pdf"

#include <QString>

#include <string>

class QWidget;

namespace tarnwick {

struct SaveDialogRequest {
    QString title;         // what is saved
    QString filter;        // as Qt writes it: "PDF file (*.pdf)"
    QString suggestedName; // a name in the remembered folder, or a whole path
    QString objectName;    // the dialog's object name, when it has one
};

// The modal save dialog; the chosen path, or an empty text when cancelled or
// saved on a pattern (a name with * or ?), which names no file.
QString askSaveFileName(QWidget *parent, const SaveDialogRequest &request);

// The folder of the file chosen last while it still exists; else the
// user's documents; else the home folder.
QString rememberedFolder();
void rememberFolderOf(const QString &chosenFile);

// Why a file system cannot take name, one component of a path, as a file
// name; empty when it can. maxBytes: the longest name it takes, in bytes.
// windowsNames: a FAT, exFAT or NTFS file system or a Windows share, whose
// names exclude " * : < > ? \ | and the control characters.
QString fileNameProblem(const QString &name, long maxBytes, bool windowsNames);
// The same for the last component of path, on the file system of its folder.
QString fileNameProblem(const QString &path);

// The report's suggested PDF name from the corral radius field as the report
// prints it: "tarnwick-R50-report.pdf"; "tarnwick-report.pdf" for a text
// that is no number.
QString reportFileName(const std::string &corralradiusText);

} // namespace tarnwick
