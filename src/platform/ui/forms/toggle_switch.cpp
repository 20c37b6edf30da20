/*
 * Paints a 44 by 26 pixel switch on top of QAbstractButton, which keeps the checked state and
 * handles clicks and keys. The constructor makes it checkable, focusable and fixed to its size
 * hint. Each paint reads the enabled, checked and focus state afresh, so the knob jumps between
 * its ends without animation.
 */
#include "platform/ui/forms/toggle_switch.h"

#include <QPainter>

namespace {
constexpr int trackWidth = 44;
constexpr int trackHeight = 26;
constexpr int knobMargin = 3;
} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

QSize ToggleSwitch::sizeHint() const
{
    return {trackWidth, trackHeight};
}

bool ToggleSwitch::hitButton(const QPoint &position) const
{
    return rect().contains(position);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    // Centred, so a widget made larger than the hint keeps the track at its own size.
    const QRectF track =
        QRectF(0, 0, trackWidth, trackHeight).translated((width() - trackWidth) / 2.0, (height() - trackHeight) / 2.0);
    const QColor on = palette().color(QPalette::Highlight);
    const QColor off = palette().color(QPalette::Midlight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? on : off);
    painter.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    const double knob = trackHeight - 2 * knobMargin;
    // With the track at 0, the 20 pixel knob starts at 3 when off and at 44 - 3 - 20 = 21 when on.
    const double x = isChecked() ? track.right() - knobMargin - knob : track.left() + knobMargin;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + knobMargin, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(on.lighter(130), 1.5));
        painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), trackHeight / 2.0 + 1.5, trackHeight / 2.0 + 1.5);
    }
}
