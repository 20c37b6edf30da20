/*
 * Paints one icon at a fixed size, asking SvgIcon for the pixmap on each paint, so the setters
 * only store a value and schedule a repaint.
 */
#include "platform/ui/images/svg_icon_view.h"

#include "platform/ui/images/svg_icon.h"
#include "platform/ui/theme/theme_follower.h"

#include <QPainter>

SvgIconView::SvgIconView(const QString &asset, QSize size, const QColor &tint, QWidget *parent)
    : QWidget(parent), _asset(asset), _size(size), _tint(tint)
{
    setFixedSize(size);
}

// Starts with an invalid tint, which draws the icon in its own colours until setTint() gets a
// valid one.
SvgIconView::SvgIconView(const QString &asset, QSize size, std::function<QColor()> lookTint, QWidget *parent)
    : SvgIconView(asset, size, QColor(), parent)
{
    followTheme(this, [this, lookTint = std::move(lookTint)] { setTint(lookTint()); });
}

void SvgIconView::setAsset(const QString &asset)
{
    _asset = asset;
    update();
}

void SvgIconView::setTint(const QColor &tint)
{
    _tint = tint;
    update();
}

void SvgIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, SvgIcon::pixmap(_asset, _size, _tint, devicePixelRatioF()));
}
