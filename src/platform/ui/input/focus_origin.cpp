#include "platform/ui/input/focus_origin.h"

#include "platform/ui/input/application_filter.h"

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>

namespace {

constexpr char pointerFocusProperty[] = "pointerFocus";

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
    return reason == Qt::MouseFocusReason || isKeyboardReason(reason);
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
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // A dialog that shows tells its first widget of a focus its window does not have yet.
        if (!keepsOrigin(reason) && widget->hasFocus())
            remember(widget, reason == Qt::MouseFocusReason, isKeyboardReason(reason));
        return false;
    }
    case QEvent::MouseButtonPress:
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
