#pragma once

#include <QtGlobal>

class QAbstractButton;
class QColor;
class QKeyEvent;
class QPainter;
class QWidget;

// The ring a control draws while it has the focus that the keyboard gave it
// (Tab, Shift+Tab): it shows where Enter or Space will act. A click gives
// the focus without a ring, as the desktop does.
namespace FocusRing {

bool isShown(const QWidget *control);
// A line of two pixels just inside the control's edge, with corners of `radius`.
void paint(QPainter &painter, const QWidget *control, const QColor &color, qreal radius);
// Enter and Return press a focused button as Space does, since the ring says
// either will act. True when the key was one of them and the button pressed.
bool pressOnEnter(QAbstractButton *button, const QKeyEvent *event);
// The same for a button of a kind that does not ask itself (a plain push button).
void pressOnEnter(QAbstractButton *button);

} // namespace FocusRing
