/*
 * Zooms and pans a loaded picture by keeping two values: a scale relative to the fitted picture,
 * and an offset from the view's centre in view pixels. Wheel, drag, double click, resize, new
 * limits and state changes all end in apply(), which bounds the scale, then the offset for that
 * scale, and repaints and signals only on a change. The drawn rectangle is worked out from these
 * values whenever it is needed.
 */
#include "platform/ui/images/zoomable_image_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr double wheelStepFactor = 1.2;
constexpr double doubleClickMinimumZoom = 2.0;
constexpr double fittedTolerance = 0.01;

} // namespace

ZoomableImageView::ZoomableImageView(QWidget *parent, ImageCache *cache) : NetworkImageView(parent, cache)
{
    setFit(Fit::Contain);
    // A zoom does not outlive a state change. apply() still bounds the 1, so a minimum above 1
    // wins.
    connect(this, &NetworkImageView::stateChanged, this, [this] { apply(1.0, {}); });
}

void ZoomableImageView::setLimits(Limits limits)
{
    _limits = limits;
    apply(_scale, _offset);
}

double ZoomableImageView::minimumScale() const
{
    return _limits.minimum;
}

double ZoomableImageView::maximumScale() const
{
    return _limits.maximum * (_limits.maximumOfCover ? coverScale() : 1.0);
}

double ZoomableImageView::coverScale() const
{
    const QRectF fitted = fittedRect();
    if (fitted.isEmpty())
        return 1.0;
    // A 200x100 picture in a 400x400 view is fitted to 400x200, so this gives max(1, 2) = 2, and a
    // maximum of 3 counted from cover becomes 6.
    return qMax(width() / fitted.width(), height() / fitted.height());
}

QRectF ZoomableImageView::fittedRect() const
{
    if (state() != State::Loaded || image().isNull() || width() <= 0 || height() <= 0)
        return {};
    const QSizeF fitted = QSizeF(image().size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0), fitted);
}

QTransform ZoomableImageView::transform() const
{
    const QPointF centre = QRectF(rect()).center();
    // The factors apply left to right: centre to origin, scale, then back plus the offset, which
    // is therefore not scaled itself.
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform::fromScale(_scale, _scale)
           * QTransform::fromTranslate(centre.x() + _offset.x(), centre.y() + _offset.y());
}

QRectF ZoomableImageView::imageRect() const
{
    const QRectF fitted = fittedRect();
    return fitted.isEmpty() ? QRectF() : transform().mapRect(fitted);
}

bool ZoomableImageView::exceedsView() const
{
    const QRectF shown = imageRect();
    return shown.width() > width() + 0.5 || shown.height() > height() + 0.5;
}

// On each axis the picture either covers the view edge to edge or stays centred.
QPointF ZoomableImageView::clampedOffset(QPointF offset, double scale) const
{
    const QRectF fitted = fittedRect();
    if (fitted.isEmpty())
        return {};
    // A fitted width of 400 at scale 2 in a 400 wide view leaves 200 to move either way; a
    // narrower picture leaves 0, which centres it.
    const double spareX = qMax(0.0, (fitted.width() * scale - width()) / 2.0);
    const double spareY = qMax(0.0, (fitted.height() * scale - height()) / 2.0);
    return {qBound(-spareX, offset.x(), spareX), qBound(-spareY, offset.y(), spareY)};
}

void ZoomableImageView::apply(double scale, QPointF offset)
{
    // The inner qMax keeps the range valid when the maximum is below the minimum; the minimum then
    // wins.
    const double bounded = qBound(minimumScale(), scale, qMax(minimumScale(), maximumScale()));
    const QPointF clamped = clampedOffset(offset, bounded);
    if (bounded == _scale && clamped == _offset)
        return;
    _scale = bounded;
    _offset = clamped;
    update();
    Q_EMIT transformChanged();
}

void ZoomableImageView::setScale(double scale, std::optional<QPointF> anchor)
{
    // Bounded before the offset is worked out: with the raw scale, zooming on at a limit would
    // shift the picture.
    const double bounded = qBound(minimumScale(), scale, qMax(minimumScale(), maximumScale()));
    const QPointF centre = QRectF(rect()).center();
    const QPointF from = anchor.value_or(centre) - centre;
    // The picture point under the anchor keeps its place.
    apply(bounded, from - (from - _offset) * (bounded / _scale));
}

void ZoomableImageView::resetZoom()
{
    apply(1.0, {});
}

void ZoomableImageView::panBy(QPointF delta)
{
    apply(_scale, _offset + delta);
}

void ZoomableImageView::resizeEvent(QResizeEvent *event)
{
    NetworkImageView::resizeEvent(event);
    apply(_scale, _offset);
}

void ZoomableImageView::paintEvent(QPaintEvent *event)
{
    if (state() != State::Loaded) {
        NetworkImageView::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(fadeOpacity());
    // Drawn from the whole image, not the base class's copy cut to the view, so zooming in shows
    // the decoded detail.
    painter.drawImage(imageRect(), image());
}

void ZoomableImageView::paintFallback(QPainter &, State)
{
    // Nothing of its own: the loading and failure views, or what lies beneath, show.
}

void ZoomableImageView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (state() != State::Loaded || delta == 0 || !(_wheelZooms || event->modifiers().testFlag(Qt::ControlModifier))) {
        event->ignore();
        return;
    }
    // A full step of 120 multiplies the scale by 1.2, and a finer delta of 60 by about 1.095, so
    // two of those equal one step.
    setScale(_scale * std::pow(wheelStepFactor, delta / double(QWheelEvent::DefaultDeltasPerStep)), event->position());
    event->accept();
}

void ZoomableImageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !_panEnabled || !exceedsView()) {
        event->ignore();
        return;
    }
    _panFrom = event->position();
    event->accept();
}

void ZoomableImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!_panFrom) {
        event->ignore();
        return;
    }
    panBy(event->position() - *_panFrom);
    // Measured from the last move, not the press, so a drag that ran past an edge moves the
    // picture as soon as it turns back.
    _panFrom = event->position();
}

void ZoomableImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_panFrom) {
        event->ignore();
        return;
    }
    _panFrom.reset();
}

void ZoomableImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || state() != State::Loaded) {
        event->ignore();
        return;
    }
    event->accept();
    if (_doubleClickZooms) {
        // A cover scale of 1.3 zooms to 2 and one of 2.5 to 2.5, within the maximum.
        if (std::abs(_scale - 1.0) <= fittedTolerance)
            setScale(qMax(coverScale(), doubleClickMinimumZoom), event->position());
        else
            resetZoom();
    }
    Q_EMIT doubleClicked(event->position());
}
