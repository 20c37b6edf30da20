/*
 * Turns an optional label into a small pill that measures, elides and paints its own text. The
 * constructor settles once what is shown; an empty _label afterwards makes the size hints zero and
 * painting a no-op. sizeHint() and paintEvent() must use the same padding, margin and border
 * allowance, or the text gets elided too early.
 */
#include "widgets/identity/identity_badge.h"

#include "config/theme_palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

const QMarginsF IdentityBadge::defaultPadding{6, 1.5, 6, 1.5};

namespace {

QFont badgeFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(10);
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

IdentityBadge::IdentityBadge(const std::optional<QString> &label, QMarginsF padding, QMargins margin, QWidget *parent)
    : QWidget(parent), _padding(padding), _margin(margin)
{
    const QString trimmed = label.value_or(QString()).trimmed();
    // The label for an ordinary user counts as no label, so _label stays empty.
    if (trimmed != QStringLiteral("普通用户"))
        _label = trimmed;
    setFont(badgeFont(font()));
    // Maximum lets a layout make the badge narrower than its hint but not wider.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Only ever hidden here: shown, a badge made before its parent would be a window of its own.
    if (_label.isEmpty()) {
        hide();
        setFixedSize(0, 0);
    }
}

QSize IdentityBadge::sizeHint() const
{
    if (_label.isEmpty())
        return {0, 0};
    const QFontMetricsF metrics(font());
    // The 2 extra pixels hold the border on both sides. A text 30 wide gives 30 + 6 + 6 + 2 = 44
    // with the default padding; fractions round up so that the text still fits.
    const double width = metrics.horizontalAdvance(_label) + _padding.left() + _padding.right() + 2;
    const double height = metrics.height() + _padding.top() + _padding.bottom() + 2;
    return QSize(int(std::ceil(width)), int(std::ceil(height))).grownBy(_margin);
}

QSize IdentityBadge::minimumSizeHint() const
{
    // The badge may shrink until it is as wide as it is high; paintEvent() then elides the label.
    return _label.isEmpty() ? QSize(0, 0) : QSize(sizeHint().height(), sizeHint().height());
}

void IdentityBadge::paintEvent(QPaintEvent *)
{
    if (_label.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moving the edges in by half a pixel keeps the whole 1 pixel line inside the widget. From a
    // width of 44 this leaves 43, and 31 after the padding, enough for a text of 30.
    const QRectF pill = QRectF(rect()).marginsRemoved(QMarginsF(_margin)).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = pill.height() / 2;
    QColor fill = AppColors::accent();
    fill.setAlphaF(0.10);
    QColor border = AppColors::accent();
    border.setAlphaF(0.30);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(pill, radius, radius);
    const QRectF textBox = pill.marginsRemoved(_padding);
    painter.setPen(AppColors::accent());
    const QString text = QFontMetricsF(font()).elidedText(_label, Qt::ElideRight, textBox.width());
    painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, text);
}
