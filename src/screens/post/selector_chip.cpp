/*
 * Draws a pill-shaped button whose width follows its text, with an icon before the text and an
 * arrow after it. The size hint and the painting add up the same constants and measure with the
 * same font, so a change to the layout has to be made in both. Clicks and the pressed state come
 * from the button base class.
 */
#include "screens/post/selector_chip.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/focus_ring.h"
#include "platform/ui/images/svg_icon.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int chipIconPixels = 15;
constexpr int arrowSize = 16;
constexpr int chipGap = 4;
constexpr int chipPadding = 10;
constexpr int chipHeight = 30;

} // namespace

SelectorChip::SelectorChip(const QString &iconAsset, const QString &label, QWidget *parent)
    : QAbstractButton(parent), _icon(iconAsset)
{
    setText(label);
    // Set on the widget itself, so that font() gives measuring and painting the same 13 pixel
    // face.
    QFont labelFont = font();
    labelFont.setPixelSize(13);
    labelFont.setWeight(QFont::DemiBold);
    setFont(labelFont);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SelectorChip::setIcon(const QString &iconAsset)
{
    _icon = iconAsset;
    update();
}

void SelectorChip::setLabel(const QString &label)
{
    // The fixed size policy takes the width from sizeHint(), so a new text needs a new layout
    // pass; a new icon fills the same box and needs only a repaint.
    setText(label);
    updateGeometry();
    update();
}

QSize SelectorChip::sizeHint() const
{
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    // A text 40 pixels wide gives 10 + 15 + 4 + 40 + 4 + 16 + 10 - 2 = 97; the arrow ends at 89, 8
    // pixels from the edge.
    return {chipPadding + chipIconPixels + chipGap + textWidth + chipGap + arrowSize + chipPadding - 2, chipHeight};
}

void SelectorChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppColors::borderLight(), 1));
    painter.setBrush(isDown() ? AppColors::selectionHighlight() : QColor(Qt::transparent));
    // Half a pixel inwards, the one pixel border lies wholly inside the widget instead of being
    // cut at its edge.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const qreal ratio = devicePixelRatioF();
    int x = chipPadding;
    painter.drawPixmap(x, (chipHeight - chipIconPixels) / 2,
                       SvgIcon::pixmap(_icon, QSize(chipIconPixels, chipIconPixels), AppColors::textPrimary(), ratio));
    x += chipIconPixels + chipGap;
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    painter.setPen(AppColors::textPrimary());
    // The spare pixel widens only the text's box; the arrow is placed from textWidth and does not
    // move.
    painter.drawText(QRect(x, 0, textWidth + 1, chipHeight), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth + chipGap;
    painter.drawPixmap(x, (chipHeight - arrowSize) / 2,
                       SvgIcon::pixmap(QStringLiteral("assets/icons/expand_more.svg"), QSize(arrowSize, arrowSize),
                                       AppColors::textSecondary(), ratio));
    FocusRing::paint(painter, this, AppColors::accent(), pill.height() / 2);
}
