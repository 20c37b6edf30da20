/*
 * Fills one path whose corners take their own radii; setLook swaps colour and radii in place and
 * asks for a repaint only when something differs.
 */
#include "widgets/chat/rounded_bubble_box.h"

#include <QPainter>
#include <QPainterPath>

RoundedBubbleBox::RoundedBubbleBox(QColor colour, Radii radii, QWidget *parent)
    : QWidget(parent), _colour(std::move(colour)), _radii(radii)
{
}

void RoundedBubbleBox::setLook(const QColor &colour, Radii radii)
{
    if (colour == _colour && radii == _radii)
        return;
    _colour = colour;
    _radii = radii;
    update();
}

void RoundedBubbleBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const auto arcBox = [](double x, double y, int radius) { return QRectF(x, y, 2.0 * radius, 2.0 * radius); };
    QPainterPath path;
    path.moveTo(r.left() + _radii.topLeft, r.top());
    // Angles run counter-clockwise from three o'clock, so 90 with a sweep of -90 goes clockwise
    // from the top to the right side. arcTo itself draws the straight edge up to the arc's start.
    // In a box 100 wide, radius 16 gives an arc square from x 68 to 100.
    path.arcTo(arcBox(r.right() - 2 * _radii.topRight, r.top(), _radii.topRight), 90, -90);
    path.arcTo(arcBox(r.right() - 2 * _radii.bottomRight, r.bottom() - 2 * _radii.bottomRight, _radii.bottomRight), 0,
               -90);
    path.arcTo(arcBox(r.left(), r.bottom() - 2 * _radii.bottomLeft, _radii.bottomLeft), 270, -90);
    path.arcTo(arcBox(r.left(), r.top(), _radii.topLeft), 180, -90);
    path.closeSubpath();
    painter.fillPath(path, _colour);
}
