#pragma once

#include <QObject>

class QPushButton;
class QWidget;

namespace tarnwick {

// Enter on a control of the window: a push button with the focus runs its
// own command, any other control runs the window's default button. Qt keeps
// default buttons for dialogs, so the main window does this itself.
class DefaultButton : public QObject {
    Q_OBJECT
  public:
    DefaultButton(QPushButton *defaultButton, QObject *parent = nullptr);

    // Enter on this control is handled here.
    void watch(QWidget *control);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QPushButton *defaultButton_;
};

} // namespace tarnwick
