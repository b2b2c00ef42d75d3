#pragma once

#include "app/results/ResultsServices.h"

#include <QPointer>
#include <QWidget>

namespace tarnwick {

// Qt's own file dialogs, modal to the results window, opening in the folder
// of the data file chosen last, as the main window's dialogs do.
class QtResultsServices : public ResultsServices {
  public:
    explicit QtResultsServices(QWidget *window) : window_(window) {}
    QStringList openDataFiles() override;
    QString openStudyFolder() override;
    QString exportFileName(const QString &title, const QString &filter,
                           const QString &suggestedName) override;
    std::optional<FigureSettings> figureSettings(ExportFormat format,
                                                 const FigureSettings &suggested) override;
    void showMessage(const std::string &text) override;

  private:
    QPointer<QWidget> window_;
};

} // namespace tarnwick
