/*
 * A new content, maximum or size each leads to place(), which sets the content's geometry afresh.
 */
#include "platform/ui/layout/max_width_column.h"

MaxWidthColumn::MaxWidthColumn(int maxWidth, QWidget *parent) : QWidget(parent), _maxWidth(maxWidth) {}

void MaxWidthColumn::setContent(QWidget *content)
{
    _content = content;
    content->setParent(this);
    content->show();
    place();
}

void MaxWidthColumn::setMaxWidth(int maxWidth)
{
    _maxWidth = maxWidth;
    place();
}

void MaxWidthColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void MaxWidthColumn::place()
{
    if (!_content)
        return;
    const int width = qMin(this->width(), _maxWidth);
    // At 1000 wide with a maximum of 600 the content starts at 200; at 400 wide it starts at 0.
    _content->setGeometry((this->width() - width) / 2, 0, width, height());
}
