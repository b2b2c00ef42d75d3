/*
 * An event filter on the watched controls turns a plain Return or Enter press into a button click.
 */
#include "app/DefaultButton.h"

#include <QKeyEvent>
#include <QPushButton>

namespace tarnwick {

DefaultButton::DefaultButton(QPushButton *defaultButton, QObject *parent)
    : QObject(parent), defaultButton_(defaultButton) {}

void DefaultButton::watch(QWidget *control) {
    control->installEventFilter(this);
}

bool DefaultButton::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Keypad Enter carries KeypadModifier, so that one is ignored; Ctrl+Enter still passes
    // through.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (auto *button = qobject_cast<QPushButton *>(watched))
        button->click();
    else
        defaultButton_->click();
    // Consumed, so the control never sees the key.
    return true;
}

} // namespace tarnwick
