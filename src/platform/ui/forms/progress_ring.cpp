/*
 * Draws a fixed arc for a known share, or a turning one while no value is set. An endless
 * animation supplies the turning angle, and its value changes request the repaints. updateSpin
 * decides whether it runs, and is called when the value is set and on show and hide events.
 */
#include "platform/ui/forms/progress_ring.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {
constexpr int turnMs = 1000;
constexpr int sweepDegrees = 270;
} // namespace

ProgressRing::ProgressRing(QWidget *parent, int diameter, int strokeWidth)
    : QWidget(parent), _diameter(diameter), _strokeWidth(strokeWidth), _spin(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _spin->setStartValue(0);
    _spin->setEndValue(360);
    _spin->setDuration(turnMs);
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void ProgressRing::setValue(std::optional<double> value)
{
    // Shares out of range are clamped, so 1.7 becomes 1.0; passing no value goes back to the
    // turning arc.
    _value = value ? std::optional<double>(qBound(0.0, *value, 1.0)) : std::nullopt;
    updateSpin();
    update();
}

void ProgressRing::setColor(const QColor &color)
{
    _color = color;
    update();
}

bool ProgressRing::isSpinning() const
{
    return _spin->state() == QAbstractAnimation::Running;
}

QSize ProgressRing::sizeHint() const
{
    return {_diameter, _diameter};
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen straddles the circle's line, so the side shrinks by one stroke width: 28 with a
    // stroke of 3 gives 25, inset by 1.5.
    const int side = qMin(width(), height()) - _strokeWidth;
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QPen pen(_color.isValid() ? _color : palette().color(QPalette::Highlight), _strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock.
    if (_value) {
        // A negative span runs clockwise from twelve o'clock: 0.25 spans -1440, a quarter turn
        // that ends at three o'clock.
        painter.drawArc(circle, 90 * 16, int(-360 * 16 * *_value));
    } else {
        // Angles 0 and 360 give the same arc, so the loop starts over without a jump.
        const int start = 90 - _spin->currentValue().toInt();
        painter.drawArc(circle, start * 16, -sweepDegrees * 16);
    }
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateSpin();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateSpin();
}

// Spinning costs a repaint per frame, so it runs only while it can be seen.
void ProgressRing::updateSpin()
{
    const bool spin = !_value && isVisible();
    if (spin && !isSpinning())
        _spin->start();
    else if (!spin)
        _spin->stop();
}
