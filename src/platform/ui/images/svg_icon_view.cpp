#include "platform/ui/images/svg_icon_view.h"

#include "platform/ui/images/svg_icon.h"

#include <QPainter>

SvgIconView::SvgIconView(const QString &asset, QSize size, const QColor &tint, QWidget *parent)
    : QWidget(parent), _asset(asset), _size(size), _tint(tint)
{
    setFixedSize(size);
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
