#pragma once

#include <QString>
#include <QStringList>

namespace tarnwick {

// The file dialogs of the results window, behind a thin interface that tests
// replace with a scripted one.
class ResultsServices {
  public:
    virtual ~ResultsServices() = default;

    // The open dialog for data files, one or both of a run; empty when cancelled.
    virtual QStringList openDataFiles() = 0;

    // The save dialog for an export; filter as "PNG image (*.png)". Empty
    // when cancelled.
    virtual QString exportFileName(const QString &filter, const QString &suggestedName) = 0;
};

} // namespace tarnwick
