#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace tarnwick {

// The file dialogs of the results window, behind a thin interface that tests
// replace with a scripted one.
class ResultsServices {
  public:
    virtual ~ResultsServices() = default;

    // The open dialog for data files, one or both of a run; empty when cancelled.
    virtual QStringList openDataFiles() = 0;

    // The folder dialog for a tarnwick-run study; empty when cancelled.
    virtual QString openStudyFolder() = 0;

    // The save dialog for an export, titled for what it saves; filter as
    // "PNG image (*.png)". Empty when cancelled.
    virtual QString exportFileName(const QString &title, const QString &filter,
                                   const QString &suggestedName) = 0;

    // The resolution of a PNG export, dots per inch; 0 when cancelled.
    virtual int pngResolution(int suggested) = 0;

    // A message box over the results window, titled by it.
    virtual void showMessage(const std::string &text) = 0;
};

} // namespace tarnwick
