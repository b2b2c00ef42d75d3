#pragma once

#include "app/results/ChartExport.h"

#include <QString>
#include <QStringList>

#include <optional>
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

    // The size, text and resolution of a figure's export, starting from the
    // settings suggested; empty when cancelled.
    virtual std::optional<FigureSettings> figureSettings(ExportFormat format,
                                                         const FigureSettings &suggested) = 0;

    // A message box over the results window, titled by it.
    virtual void showMessage(const std::string &text) = 0;
};

} // namespace tarnwick
