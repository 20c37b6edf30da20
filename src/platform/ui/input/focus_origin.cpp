#include "platform/ui/input/focus_origin.h"

#include "platform/ui/input/application_filter.h"

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>

#include <utility>

namespace {

constexpr char pointerFocusProperty[] = "pointerFocus";

// Qt hands the focus of a control that goes out of sight on along the chain, as
// if Tab had been pressed: the control left is hidden by then.
bool leftHidden = false;      // the last focus left a hidden control, and nothing arrived since
bool arrivedHandedOn = false; // the focus arriving now came that way

bool isKeyboardReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// Reasons that hand the focus back to where it was: how it got there still holds.
bool keepsOrigin(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason
           || reason == Qt::NoFocusReason;
}

} // namespace

void FocusOrigin::install()
{
    installApplicationFilterOnce<FocusOrigin>([] { return new FocusOrigin(qApp); });
}

bool FocusOrigin::isUsersMove(Qt::FocusReason reason)
{
    return reason == Qt::MouseFocusReason || (isKeyboardReason(reason) && !arrivedHandedOn);
}

bool FocusOrigin::isPointerFocus(const QWidget *widget)
{
    return widget->property(pointerFocusProperty).toBool();
}

bool FocusOrigin::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::FocusOut:
        leftHidden = !widget->isVisible();
        return false;
    case QEvent::FocusIn: {
        arrivedHandedOn = std::exchange(leftHidden, false);
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // A dialog that shows tells its first widget of a focus its window does not have yet.
        if (!keepsOrigin(reason) && widget->hasFocus())
            remember(widget, reason == Qt::MouseFocusReason, isKeyboardReason(reason));
        return false;
    }
    case QEvent::KeyPress:
        leftHidden = false; // what the key moves is the user's
        return false;
    case QEvent::MouseButtonPress:
        leftHidden = false;
        // A click on the control that has the focus already moves nothing, but it is the pointer's now.
        if (widget->hasFocus() && (widget->focusPolicy() & Qt::ClickFocus))
            remember(widget, true, false);
        return false;
    default:
        return false;
    }
}

void FocusOrigin::remember(QWidget *widget, bool byPointer, bool byKeyboard)
{
    widget->setProperty(pointerFocusProperty, byPointer);
    // The window's flag is what styles and our own controls read to draw the ring.
    widget->window()->setAttribute(Qt::WA_KeyboardFocusChange, byKeyboard);
    widget->update();
}
