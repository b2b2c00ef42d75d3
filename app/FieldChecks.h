#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QLineEdit;

namespace tarnwick {

struct FormControls;
class PlatformServices;

// Keeps the input fields numeric: eight of them select their text when they
// get the focus and are checked when they lose it; savetime is checked at
// every change of its text instead. Only focus moves inside the window count,
// so a message box, a dialog or another application taking the focus runs
// no check.
class FieldChecks : public QObject {
    Q_OBJECT
  public:
    FieldChecks(const FormControls &form, PlatformServices &services, QObject *parent = nullptr);

    void selectAllOnFocus(QLineEdit *field);
    // "Invalid Data", then the field emptied and given the focus back.
    void checkNumericField(QLineEdit *field);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    PlatformServices &services_;
    QList<QLineEdit *> focusChecked_;
    // The field that last got the focus; a field that never had it (the
    // focus bounced back by a failed check) is not checked on leaving.
    QPointer<QLineEdit> focused_;
};

} // namespace tarnwick
