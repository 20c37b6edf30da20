/*
 * Turns a left press and release into one call of the stored action, which tap() also runs
 * directly for callers without a mouse, and paints the highlight behind the row's children.
 */
#include "screens/search/tap_row.h"

#include "config/theme_palette.h"

#include <QMouseEvent>
#include <QPainter>

TapRow::TapRow(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TapRow::tap()
{
    if (_onTap)
        _onTap();
}

void TapRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void TapRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that took the press, even outside it, so dragging off the
    // row cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

void TapRow::setHighlighted(bool highlighted)
{
    if (highlighted == _highlighted)
        return;
    _highlighted = highlighted;
    update();
}

void TapRow::paintEvent(QPaintEvent *event)
{
    if (_highlighted) {
        QPainter painter(this);
        painter.fillRect(rect(), AppColors::surface());
    }
    QWidget::paintEvent(event);
}
