/*
 * Draws a translucent disc with a centred play icon and turns a left press and release inside the
 * widget into one call of the given action.
 */
#include "video/play_overlay.h"

#include "platform/ui/images/svg_icon.h"
#include "video/video_icon_button.h"

#include <QMouseEvent>
#include <QPainter>

PlayOverlay::PlayOverlay(std::function<void()> onTap, int diameter, int iconSize, QWidget *parent)
    : QWidget(parent), _onTap(std::move(onTap)), _diameter(diameter), _iconSize(iconSize)
{
    setObjectName(QStringLiteral("playOverlay"));
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setToolTip(VideoIcons::play.name);
}

void PlayOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 97));
    painter.drawEllipse(rect());
    const QPixmap icon =
        SvgIcon::pixmap(VideoIcons::play.asset, QSize(_iconSize, _iconSize), Qt::white, devicePixelRatioF());
    // Centres the icon: with the default sizes of 56 and 32 it starts 12 pixels from the left and
    // top.
    painter.drawPixmap(QRect((width() - _iconSize) / 2, (height() - _iconSize) / 2, _iconSize, _iconSize), icon);
}

void PlayOverlay::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press makes this widget receive the release and keeps the tap from the video
    // underneath.
    event->accept();
}

void PlayOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Letting go outside the widget's bounds cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}
