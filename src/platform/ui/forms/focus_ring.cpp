/*
 * Draws a focus outline on a control, but only when the keyboard brought the focus; Qt marks the
 * window with an attribute for that, which isShown reads.
 */
#include "platform/ui/forms/focus_ring.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QWidget>

namespace FocusRing {

namespace {

constexpr qreal lineWidth = 2;

} // namespace

bool isShown(const QWidget *control)
{
    return control->hasFocus() && control->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paint(QPainter &painter, const QWidget *control, const QColor &color, qreal radius)
{
    if (!isShown(control))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, lineWidth));
    painter.setBrush(Qt::NoBrush);
    // The pen straddles its path: with an inset of 2, the line covers pixels 1 to 3 from the edge.
    // The radius shrinks by the same 2 to stay parallel to the corner.
    const qreal inset = lineWidth / 2 + 1;
    const QRectF edge = QRectF(control->rect()).adjusted(inset, inset, -inset, -inset);
    painter.drawRoundedRect(edge, qMax<qreal>(0, radius - inset), qMax<qreal>(0, radius - inset));
    painter.restore();
}

} // namespace FocusRing
