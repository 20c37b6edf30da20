#include "screens/search/tap_row.h"

#include <QMouseEvent>

TapRow::TapRow(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TapRow::tap()
{
    if (_onTap)
        _onTap();
}

void TapRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}
