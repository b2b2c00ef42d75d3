#pragma once

#include "app/results/ResultsServices.h"

#include <QPointer>
#include <QWidget>

namespace tarnwick {

// Qt's own file dialogs, modal to the results window.
class QtResultsServices : public ResultsServices {
  public:
    explicit QtResultsServices(QWidget *window) : window_(window) {}

    QStringList openDataFiles() override;
    QString exportFileName(const QString &filter, const QString &suggestedName) override;

  private:
    QPointer<QWidget> window_;
};

} // namespace tarnwick
