#include "screens/post/selector_chip.h"

#include "config/theme_palette.h"
#include "platform/ui/images/svg_icon.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int iconPixels = 15;
constexpr int arrowSize = 16;
constexpr int gap = 4;
constexpr int padding = 10;
constexpr int chipHeight = 30;

} // namespace

SelectorChip::SelectorChip(const QString &iconAsset, const QString &label, QWidget *parent)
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

void SelectorChip::setIcon(const QString &iconAsset)
{
    _icon = iconAsset;
    update();
}

void SelectorChip::setLabel(const QString &label)
{
    setText(label);
    updateGeometry();
    update();
}

QSize SelectorChip::sizeHint() const
{
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    return {padding + iconPixels + gap + textWidth + gap + arrowSize + padding - 2, chipHeight};
}

void SelectorChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppColors::borderLight(), 1));
    painter.setBrush(isDown() ? AppColors::selectionHighlight() : QColor(Qt::transparent));
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const qreal ratio = devicePixelRatioF();
    int x = padding;
    painter.drawPixmap(x, (chipHeight - iconPixels) / 2,
                       SvgIcon::pixmap(_icon, QSize(iconPixels, iconPixels), AppColors::textPrimary(), ratio));
    x += iconPixels + gap;
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    painter.setPen(AppColors::textPrimary());
    painter.drawText(QRect(x, 0, textWidth + 1, chipHeight), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth + gap;
    painter.drawPixmap(x, (chipHeight - arrowSize) / 2,
                       SvgIcon::pixmap(QStringLiteral("assets/icons/expand_more.svg"), QSize(arrowSize, arrowSize),
                                       AppColors::textSecondary(), ratio));
}
