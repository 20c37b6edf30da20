/*
 * Draws a heart whose size follows an animation. setLiked starts the pulse, each step turns the
 * animation's value into _scale through pulseScale and asks for a repaint, and paintEvent draws
 * the heart centred at that scale.
 */
#include "widgets/post/karvo_animated_like_icon.h"

#include "platform/ui/images/svg_icon.h"

#include <QEasingCurve>

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

KarvoAnimatedLikeIcon::KarvoAnimatedLikeIcon(bool isLiked, int size, const QColor &likedColor,
                                             const QColor &unlikedColor, QWidget *parent)
    : QWidget(parent), _liked(isLiked), _size(size), _likedColor(likedColor), _unlikedColor(unlikedColor),
      _pulse(new QVariantAnimation(this))
{
    // Room for the pulse's peak: the heart never leaves its own widget.
    const int side = int(std::ceil(size * peakScale));
    // A size of 20 needs 25.6 pixels at the peak, so the widget is 26 square.
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The animation keeps its default linear easing, because pulseScale applies the curve itself.
    _pulse->setStartValue(0.0);
    _pulse->setEndValue(1.0);
    _pulse->setDuration(pulseMs);
    connect(_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _scale = pulseScale(value.toDouble());
        update();
    });
}

void KarvoAnimatedLikeIcon::setLiked(bool isLiked)
{
    // Must be worked out before _liked is overwritten. Setting an already liked heart to liked
    // plays nothing.
    const bool turnedOn = !_liked && isLiked;
    _liked = isLiked;
    if (turnedOn) {
        // start() does nothing on a running animation, so stopping first lets a quick second like
        // begin the pulse again.
        _pulse->stop();
        _pulse->start();
    }
    update();
}

void KarvoAnimatedLikeIcon::setUnlikedColor(const QColor &color)
{
    _unlikedColor = color;
    update();
}

// Three steps over the eased run: down to 0.72 (24 %), up to 1.28 (38 %), back to 1.0 (38 %).
double KarvoAnimatedLikeIcon::pulseScale(double progress)
{
    // The curve is fast at first: half the run gives t = 0.875, already in the last step, for a
    // scale of about 1.09.
    const double t = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(qBound(0.0, progress, 1.0));
    const auto between = [](double from, double to, double share) { return from + (to - from) * share; };
    // Each step starts at the value where the previous one ended, so the size does not jump.
    if (t < 0.24)
        return between(1.0, 0.72, t / 0.24);
    if (t < 0.62)
        return between(0.72, peakScale, (t - 0.24) / 0.38);
    return between(peakScale, 1.0, (t - 0.62) / 0.38);
}

void KarvoAnimatedLikeIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QString asset =
        _liked ? QStringLiteral("assets/icons/heart.svg") : QStringLiteral("assets/icons/heart_outline.svg");
    // An enlarged heart is rendered with more pixels to stay sharp. Below 1.0 the full-size
    // picture is scaled down.
    const QPixmap heart = SvgIcon::pixmap(asset, QSize(_size, _size), _liked ? _likedColor : _unlikedColor,
                                          devicePixelRatioF() * qMax(1.0, _scale));
    const double side = _size * _scale;
    painter.drawPixmap(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side), heart, heart.rect());
}
