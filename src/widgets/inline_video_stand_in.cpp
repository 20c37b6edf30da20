/*
 * Paints a nearly opaque black rounded box with a white triangle in the middle, sized by its
 * width: 320 wide gives 180 high.
 */
#include "widgets/inline_video_stand_in.h"

#include <QPainter>
#include <QPainterPath>

InlineVideoStandIn::InlineVideoStandIn(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("inlineVideoStandIn"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void InlineVideoStandIn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(frame, QColor(0, 0, 0, 220));
    const QPointF centre = QRectF(rect()).center();
    // The triangle is 24 wide and 28 high, set 2 pixels to the right because its mass lies near
    // the left edge.
    QPolygonF play{centre + QPointF(-10, -14), centre + QPointF(-10, 14), centre + QPointF(14, 0)};
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(play);
}
