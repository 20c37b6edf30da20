/*
 * Paints a flat button of icon and label whose width follows the label's text. Entering and
 * leaving set _hovered and ask for a repaint, and paintEvent() derives the colours from the
 * enabled, pressed and hovered states.
 */
#include "screens/post/composer_toolbar_button.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/focus_ring.h"
#include "platform/ui/images/svg_icon.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int iconPixels = 20;
constexpr int gap = 4;
constexpr int padding = 8;
constexpr int buttonHeight = 36;

} // namespace

ComposerToolbarButton::ComposerToolbarButton(const QString &iconAsset, const QString &label, QWidget *parent)
    : QAbstractButton(parent), _icon(iconAsset)
{
    setText(label);
    QFont labelFont = font();
    labelFont.setPixelSize(13);
    labelFont.setWeight(QFont::DemiBold);
    setFont(labelFont);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ComposerToolbarButton::sizeHint() const
{
    // A label 40 pixels wide gives 8 + 20 + 4 + 40 + 8 = 80. paintEvent() places the icon and the
    // text with the same constants, so the two must change together.
    return {padding + iconPixels + gap + QFontMetrics(font()).horizontalAdvance(text()) + padding, buttonHeight};
}

void ComposerToolbarButton::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ComposerToolbarButton::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ComposerToolbarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = isEnabled() ? AppColors::accent() : AppColors::textTertiary();
    if (isEnabled() && (isDown() || _hovered)) {
        QColor wash = AppColors::accent();
        // A press shows twice the strength of a hover and wins when both apply; a disabled button
        // gets no wash.
        wash.setAlphaF(isDown() ? 0.16 : 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // (36 - 20) / 2 puts the icon 8 pixels from the top, centred as long as the height stays
    // buttonHeight.
    const int iconTop = (buttonHeight - iconPixels) / 2;
    painter.drawPixmap(padding, iconTop,
                       SvgIcon::pixmap(_icon, QSize(iconPixels, iconPixels), colour, devicePixelRatioF()));
    painter.setPen(colour);
    painter.drawText(QRect(padding + iconPixels + gap, 0, width() - padding - iconPixels - gap, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
    FocusRing::paint(painter, this, AppColors::accent(), 8);
}
