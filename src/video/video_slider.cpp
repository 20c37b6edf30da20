/*
 * Draws a horizontal seek slider and turns pointer positions into values. _xOf and _valueAt are
 * inverses over the same track, which is the width less one halo radius at each end. A press or
 * drag stores the value, repaints and emits moved, while setRange stores without emitting, so
 * feeding in playback progress causes no seek.
 */
#include "video/video_slider.h"

#include <QMouseEvent>
#include <QPainter>

VideoSlider::VideoSlider(Style style, QWidget *parent) : QWidget(parent), _style(style)
{
    setObjectName(QStringLiteral("videoSlider"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void VideoSlider::setRange(double maximum, double value)
{
    _maximum = maximum;
    _value = value;
    update();
}

// The height is exactly the halo's diameter, so the halo is not cut off.
QSize VideoSlider::sizeHint() const
{
    return {120, 2 * _style.haloRadius};
}

QSize VideoSlider::minimumSizeHint() const
{
    return {2 * _style.haloRadius, 2 * _style.haloRadius};
}

// With width 228 and halo radius 14 the track is 200 long, so value 30 of 120 lies at 14 + 0.25 *
// 200 = 64. A maximum of 0 puts the thumb at the left end.
double VideoSlider::_xOf(double value) const
{
    const double usable = qMax(0, width() - 2 * _style.haloRadius);
    const double share = _maximum > 0 ? qBound(0.0, value / _maximum, 1.0) : 0.0;
    return _style.haloRadius + share * usable;
}

double VideoSlider::_valueAt(double x) const
{
    // At least 1, so a widget no wider than its halo does not divide by zero. Pointers beyond the
    // track give 0 or the maximum.
    const double usable = qMax(1, width() - 2 * _style.haloRadius);
    return qBound(0.0, (x - _style.haloRadius) / usable, 1.0) * _maximum;
}

void VideoSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double middle = height() / 2.0;
    const double left = _style.haloRadius;
    // At width 20 and halo radius 14 the right end would be 6, left of the start; the qMax gives
    // an empty track instead.
    const double right = qMax(left, double(width() - _style.haloRadius));
    const double thumb = _xOf(_value);
    const double track = _style.trackHeight;
    painter.setBrush(QColor(255, 255, 255, 61));
    painter.drawRoundedRect(QRectF(left, middle - track / 2, right - left, track), track / 2, track / 2);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(left, middle - track / 2, thumb - left, track), track / 2, track / 2);
    if (_pressed) {
        painter.setBrush(QColor(255, 255, 255, 26));
        painter.drawEllipse(QPointF(thumb, middle), _style.haloRadius, _style.haloRadius);
    }
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(thumb, middle), _style.thumbRadius, _style.thumbRadius);
}

void VideoSlider::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    _pressed = true;
    _value = _valueAt(event->position().x());
    update();
    Q_EMIT moved(_value);
}

void VideoSlider::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    // With mouse tracking on, moves arrive without a button held, and those must not seek.
    if (!_pressed)
        return;
    _value = _valueAt(event->position().x());
    update();
    Q_EMIT moved(_value);
}

// Emits nothing, since the last press or move has already reported the value.
void VideoSlider::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    _pressed = false;
    update();
}
