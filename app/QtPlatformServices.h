#pragma once

#include "output/PlatformServices.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace tarnwick {

// The desktop services through Qt: message boxes and questions titled with
// the program's name, the widget-based save dialog, the override cursor and
// the system date. The save dialog is the window's one file dialog service
// (FileDialogs), in the folder of the file chosen last.
class QtPlatformServices : public PlatformServices {
  public:
    explicit QtPlatformServices(QString programName);
    ~QtPlatformServices() override;

    // The window the boxes and dialogs are modal to.
    void setParentWindow(QWidget *window) { window_ = window; }

    void showMessage(const std::string &text) override;
    bool askYesNo(const std::string &text) override;
    std::string showSaveDialog(DataFile file, const std::string &filter,
                               const std::string &fileName) override;
    void setBusyPointer(bool busy) override;
    CalendarDate today() override;

  private:
    QString programName_;
    QPointer<QWidget> window_;
    bool busy_ = false;
};

} // namespace tarnwick
