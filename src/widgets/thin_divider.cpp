#include "widgets/thin_divider.h"

#include "config/theme_palette.h"

#include <QPainter>

ThinDivider::ThinDivider(int indent, int gap, QWidget *parent) : QWidget(parent), _indent(indent), _gap(gap)
{
    // A gap of 8 gives a height of 17, with the line at 8.
    setFixedHeight(1 + 2 * gap);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThinDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(_indent, _gap, width() - _indent, 1), AppColors::borderDivider());
}
