#include "platform/ui/text/elided_label.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QWidget(parent), _text(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    updateGeometry();
    update();
}

// The text's width in whole pixels, rounded up: the rounded width of the
// integer metrics can fall short of the text by a fraction of a pixel, and
// the text was then cut although it had all the room it asked for.
static int fullWidth(const QFont &font, const QString &text)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

QString ElidedLabel::displayedText() const
{
    const int width = contentsRect().width();
    if (fullWidth(font(), _text) <= width)
        return _text;
    return fontMetrics().elidedText(_text, Qt::ElideRight, width);
}

QSize ElidedLabel::sizeHint() const
{
    return {fullWidth(font(), _text), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, displayedText());
}
