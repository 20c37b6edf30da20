/*
 * Draws a short text on a coloured pill that sizes itself to the text and hides when there is
 * none.
 */
#include "platform/ui/navigation/badge.h"

#include <QPainter>

namespace {
constexpr int minWidth = 18;
constexpr int padding = 5;
} // namespace

Badge::Badge(const QColor &color, QWidget *parent) : QWidget(parent), _color(color)
{
    QFont small = font();
    small.setPixelSize(11);
    small.setWeight(QFont::DemiBold);
    setFont(small);
    // Clicks go through to the widget the badge lies on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void Badge::setText(const QString &text)
{
    _text = text;
    setVisible(!text.isEmpty());
    // Resized directly for parents that place the badge by hand; updateGeometry below informs a
    // layout, if there is one.
    resize(sizeHint());
    updateGeometry();
    update();
}

QSize Badge::sizeHint() const
{
    const int height = fontMetrics().height() + 2;
    // A text 6 wide needs 16 and gets the minimum 18; one 20 wide gets 30.
    return {qMax(minWidth, fontMetrics().horizontalAdvance(_text) + 2 * padding), height};
}

void Badge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_color);
    painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, _text);
}
