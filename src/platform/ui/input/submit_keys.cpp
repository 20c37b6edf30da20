/*
 * A filter on the field compares each Enter press, keypad bit aside, with the key chosen for the
 * binding, and either runs the callback and consumes the press or lets the field have it.
 */
#include "platform/ui/input/submit_keys.h"

#include <QKeyEvent>
#include <QWidget>

SubmitKeys::SubmitKeys(QWidget *field, Key key, std::function<void()> submit)
    : QObject(field), _key(key), _submit(std::move(submit))
{
    field->installEventFilter(this);
}

void SubmitKeys::bind(QWidget *field, Key key, std::function<void()> submit)
{
    new SubmitKeys(field, key, std::move(submit));
}

bool SubmitKeys::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *press = static_cast<QKeyEvent *>(event);
    if (press->key() != Qt::Key_Return && press->key() != Qt::Key_Enter)
        return false;
    const Qt::KeyboardModifiers modifiers = press->modifiers() & ~Qt::KeypadModifier;
    // The modifiers must match exactly, so Ctrl+Shift+Enter submits in neither mode.
    const bool submits = modifiers == Qt::ControlModifier || (_key == Key::Enter && modifiers == Qt::NoModifier);
    if (!submits)
        return false;
    _submit();
    return true;
}
