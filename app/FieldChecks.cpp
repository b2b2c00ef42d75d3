#include "app/FieldChecks.h"

#include "app/FormControls.h"
#include "common/Conversions.h"
#include "output/PlatformServices.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>

namespace tarnwick {
namespace {

// Focus moves between controls of the window, as opposed to the window as a
// whole losing or regaining the focus to a box, a dialog, a popup or the menu bar.
bool movesFocusInsideWindow(Qt::FocusReason reason) {
    switch (reason) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        return true;
    default:
        return false;
    }
}

} // namespace

FieldChecks::FieldChecks(const FormControls &form, PlatformServices &services, QObject *parent)
    : QObject(parent),
      services_(services), focusChecked_{form.corralradius, form.diffcoef, form.conc,
                                         form.refillflux,   form.tinc,     form.tmax,
                                         form.xtaldensity,  form.savetheta} {
    for (QLineEdit *field : focusChecked_)
        field->installEventFilter(this);
    QLineEdit *savetime = form.savetime;
    connect(savetime, &QLineEdit::textChanged, this,
            [this, savetime] { checkNumericField(savetime); });
}

void FieldChecks::selectAllOnFocus(QLineEdit *field) {
    field->setSelection(0, static_cast<int>(field->text().size()));
}

void FieldChecks::checkNumericField(QLineEdit *field) {
    if (isNumeric(field->text().toStdString()))
        return;
    services_.showMessage("Invalid Data");
    field->setText(QString());
    field->setFocus(Qt::OtherFocusReason);
}

bool FieldChecks::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
        return false;
    auto *field = static_cast<QLineEdit *>(watched);
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    if (event->type() == QEvent::FocusIn) {
        focused_ = field;
        if (movesFocusInsideWindow(reason)) {
            selectAllOnFocus(field);
            // A click places the cursor after the focus arrives; select again
            // once the press has been handled.
            if (reason == Qt::MouseFocusReason)
                QTimer::singleShot(0, field, [this, field] {
                    if (field->hasFocus())
                        selectAllOnFocus(field);
                });
        }
        return false;
    }
    const bool hadFocus = focused_ == field;
    focused_ = nullptr;
    if (hadFocus && movesFocusInsideWindow(reason))
        checkNumericField(field);
    return false;
}

} // namespace tarnwick
