/*
 * Paints a round button by hand: shadow, then disc, then icon, under one opacity. The widget is
 * larger than the disc by a margin on each side, which leaves room for the shadow.
 */
#include "platform/ui/forms/floating_action_button.h"

#include "platform/ui/images/svg_icon.h"

#include <QPainter>

FloatingActionButton::FloatingActionButton(const QString &iconAsset, const QColor &color, int iconSize, QWidget *parent)
    : QAbstractButton(parent), _iconAsset(iconAsset), _color(color), _iconSize(iconSize)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void FloatingActionButton::setOpacity(double opacity)
{
    _opacity = qBound(0.0, opacity, 1.0);
    update();
}

QSize FloatingActionButton::sizeHint() const
{
    // 56 + 2 * 6 gives a square of 68.
    return {diameter + 2 * shadowMargin, diameter + 2 * shadowMargin};
}

void FloatingActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(_opacity);
    const QRectF disc(shadowMargin, shadowMargin, diameter, diameter);
    // A soft shadow below the disc gives it its elevation.
    painter.setPen(Qt::NoPen);
    // Four faint discs overlap, so the shadow is darkest next to the button. The widest reaches 4
    // pixels out and all sit 2 lower, so the shadow ends 6 below the disc, just within
    // shadowMargin.
    for (int ring = 4; ring >= 1; --ring) {
        painter.setBrush(QColor(0, 0, 0, 12));
        painter.drawEllipse(disc.translated(0, 2).adjusted(-ring, -ring, ring, ring));
    }
    painter.setBrush(isDown() ? _color.darker(115) : _color);
    painter.drawEllipse(disc);
    const QPixmap icon = SvgIcon::pixmap(_iconAsset, {_iconSize, _iconSize}, Qt::white, devicePixelRatioF());
    // Centres the icon: the disc's centre is at 6 + 28 = 34, so a 24 pixel icon starts at 22.
    const QPointF corner = disc.center() - QPointF(_iconSize / 2.0, _iconSize / 2.0);
    painter.drawPixmap(corner, icon);
}
