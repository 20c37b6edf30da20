/*
 * Draws a bare text label that acts as a button, without a background fill. Its size policy is
 * fixed, so the size hint decides its size in a layout, and the setters that alter the hint call
 * updateGeometry to have the layout ask again.
 */
#include "platform/ui/forms/text_button.h"

#include "platform/ui/forms/focus_ring.h"

#include <QPainter>

namespace {
constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 6;
} // namespace

TextButton::TextButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextButton::setTextStyle(int pixelSize, QFont::Weight weight)
{
    QFont font = this->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    setFont(font);
    updateGeometry();
}

void TextButton::setMinimumButtonSize(QSize size)
{
    _minimum = size;
    updateGeometry();
}

QSize TextButton::sizeHint() const
{
    const QSize text(fontMetrics().horizontalAdvance(this->text()) + 2 * horizontalPadding,
                     fontMetrics().height() + 2 * verticalPadding);
    // The larger value wins in each dimension: text needing 56 by 28 with a minimum of 80 by 20
    // gives 80 by 28.
    return text.expandedTo(_minimum);
}

void TextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Highlight : QPalette::PlaceholderText));
    painter.drawText(rect(), Qt::AlignCenter, text());
    FocusRing::paint(painter, this, palette().color(QPalette::Highlight), verticalPadding);
}
