/*
 * Paints an outlined pill whose label gives way to a spinner while loading. setColor, run by the
 * theme follower, and setLoading each store their state and request a repaint, and paintEvent
 * combines the two.
 */
#include "widgets/pill_action_button.h"

#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/theme/theme_follower.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int pillHeight = 30;
constexpr int sidePadding = 14;

} // namespace

PillActionButton::PillActionButton(const QString &label, std::function<QColor()> lookColour, QWidget *parent)
    : QAbstractButton(parent), _spinner(new ProgressRing(this, 14, 2))
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    QFont small = font();
    small.setPixelSize(13);
    small.setWeight(QFont::DemiBold);
    setFont(small);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A function is kept instead of a colour, so each run reads the value of the current look.
    followTheme(this, [this, lookColour = std::move(lookColour)] { setColor(lookColour()); });
    _spinner->hide();
}

void PillActionButton::setColor(const QColor &color)
{
    _color = color;
    _spinner->setColor(color);
    update();
}

void PillActionButton::setLoading(bool loading)
{
    _loading = loading;
    // A loading button takes no presses: disabled buttons ignore them.
    setEnabled(!loading);
    _spinner->setVisible(loading);
    // Centred by the size hint, not the current size, so the place is right even before a layout
    // has sized the button.
    _spinner->move((sizeHint().width() - _spinner->width()) / 2, (pillHeight - _spinner->height()) / 2);
    update();
}

QSize PillActionButton::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(text()) + 2 * sidePadding, pillHeight};
}

void PillActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(_color, 1.2));
    painter.setBrush(Qt::NoBrush);
    // Half the 1.2 border lies outside its path, so insetting by 0.6 keeps the stroke from being
    // clipped.
    const QRectF pill = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    painter.drawRoundedRect(pill, 15, 15);
    // Only the label is left out. The outline and the width stay, so the row does not shift.
    if (_loading)
        return;
    painter.setPen(_color);
    painter.drawText(rect(), Qt::AlignCenter, text());
}
