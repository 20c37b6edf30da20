#pragma once

#include <QtGlobal>

class QColor;
class QPainter;
class QWidget;

// The ring a control draws while it has the focus that the keyboard gave it
// (Tab, Shift+Tab): it shows where Enter or Space will act. A click gives
// the focus without a ring, as the desktop does.
namespace FocusRing {

bool isShown(const QWidget *control);
// A line of two pixels just inside the control's edge, with corners of `radius`.
void paint(QPainter &painter, const QWidget *control, const QColor &color, qreal radius);

} // namespace FocusRing
