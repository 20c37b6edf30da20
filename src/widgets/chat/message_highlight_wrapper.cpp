/*
 * Lays one child out edge to edge and paints a fading yellow rounded rectangle beneath it. An
 * animation runs a strength from 1 to 0; value changes ask for a repaint, and paintEvent turns the
 * current strength into an alpha. The flag stays set after the fade has run out, so a further
 * highlight request does nothing until setHighlight(false) clears it.
 */
#include "widgets/chat/message_highlight_wrapper.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

const QColor flashYellow(255, 235, 59);
constexpr double flashOpacity = 0.35;
constexpr qreal cornerRadius = 16;

} // namespace

MessageHighlightWrapper::MessageHighlightWrapper(QWidget *child, bool highlight, std::function<void()> onHighlightEnd,
                                                 QWidget *parent)
    : QWidget(parent), _onHighlightEnd(std::move(onHighlightEnd))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    _animation.setDuration(flashMs);
    _animation.setStartValue(1.0);
    _animation.setEndValue(0.0);
    // The drop is fastest at first: after 750 ms the curve is at 0.75, so the strength is 0.25 and
    // the painted alpha 0.25 × 0.35, about 0.09.
    _animation.setEasingCurve(QEasingCurve::OutQuad);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&_animation, &QVariantAnimation::finished, this, [this] {
        if (_onHighlightEnd)
            _onHighlightEnd();
    });
    if (highlight)
        startFlash();
}

void MessageHighlightWrapper::setHighlight(bool highlight)
{
    if (highlight && !_isFlashing) {
        startFlash();
    } else if (!highlight && _isFlashing) {
        _isFlashing = false;
        // Stopping is not finishing: the end is reported only for a fade that ran out.
        _animation.stop();
        _animation.setCurrentTime(0);
        update();
    }
}

double MessageHighlightWrapper::flashStrength() const
{
    return _isFlashing ? _animation.currentValue().toDouble() : 0.0;
}

void MessageHighlightWrapper::startFlash()
{
    _isFlashing = true;
    _animation.stop();
    _animation.setCurrentTime(0);
    _animation.start();
    update();
}

void MessageHighlightWrapper::paintEvent(QPaintEvent *event)
{
    // A parent paints before its children, so the yellow lies under the row's content.
    QWidget::paintEvent(event);
    const double strength = flashStrength();
    if (strength <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = flashYellow;
    colour.setAlphaF(float(strength * flashOpacity));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, colour);
}
