/*
 * An application-wide filter turns a plain Enter on a focused button into a click before the
 * button itself sees the key. A press first has to reach an enabled button that is neither a check
 * box nor a radio button; then the origin FocusOrigin recorded for the focus decides whether the
 * key clicks or is merely swallowed.
 */
#include "platform/ui/input/enter_presses_buttons.h"

#include "platform/ui/input/application_filter.h"
#include "platform/ui/input/focus_origin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QRadioButton>

namespace {

bool isPlainEnter(const QKeyEvent *key)
{
    // The keypad's Enter carries KeypadModifier, so that bit is masked out first.
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
           && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

QAbstractButton *pressableButton(QObject *watched)
{
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button))
        return nullptr;
    return button;
}

} // namespace

void EnterPressesButtons::install()
{
    // isPointerFocus reads a property that FocusOrigin's own filter writes, so that filter has to
    // run too.
    FocusOrigin::install();
    installApplicationFilterOnce<EnterPressesButtons>([] { return new EnterPressesButtons(qApp); });
}

bool EnterPressesButtons::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    QAbstractButton *button = pressableButton(watched);
    if (!button || !button->isEnabled() || !isPlainEnter(key))
        return false;
    // A clicked button keeps the focus without asking for the next Enter,
    // which was meant for something else: it goes nowhere.
    if (FocusOrigin::isPointerFocus(button))
        return true;
    if (!key->isAutoRepeat())
        button->click();
    return true;
}
