#include "platform/ui/images/network_image_view.h"

#include "platform/async/task_helpers.h"
#include "platform/images/picture_scaling.h"
#include "platform/ui/images/image_cache.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Views that decode for their own size round it up to this many device
// pixels, so that views of nearly one size share a decoded picture and small
// resizes keep it.
constexpr int decodeStep = 64;

QCoro::Task<> loadInto(QPointer<NetworkImageView> view, ImageCache *cache, QUrl url, QSize decodeSize,
                       std::function<void(NetworkImageView *, std::optional<QImage>)> deliver)
{
    std::optional<QImage> image;
    try {
        QCoro::Task<QImage> load = cache->load(url, decodeSize);
        image = co_await std::move(load);
    } catch (...) {
        image.reset();
    }
    if (view)
        deliver(view, image);
}

} // namespace

NetworkImageView::NetworkImageView(QWidget *parent, ImageCache *cache)
    : QWidget(parent), _cache(cache ? cache : &ImageCache::instance())
{
    connect(_cache, &ImageCache::downloadProgress, this, [this](const QUrl &url, qint64 received, qint64 total) {
        if (_state == State::Loading && url == _url)
            Q_EMIT downloadProgress(received, total);
    });
}

void NetworkImageView::setUrl(const QUrl &url)
{
    if (url == _url && _state != State::Failed && _state != State::Empty)
        return;
    _url = url;
    _image = QImage();
    _rendition = QImage();
    start();
}

void NetworkImageView::setImage(const QImage &image)
{
    ++_generation; // an answer for an earlier URL is dropped
    _url = QUrl();
    _image = image;
    _rendition = QImage();
    setState(image.isNull() ? State::Failed : State::Loaded);
}

void NetworkImageView::setFit(Fit fit)
{
    _fit = fit;
    _renditionOf = 0;
    update();
}

void NetworkImageView::setCornerRadius(int radius)
{
    _radius = radius;
    _renditionOf = 0;
    update();
}

void NetworkImageView::setPlaceholder(QWidget *placeholder)
{
    delete _placeholder;
    _placeholder = placeholder;
    if (placeholder)
        placeholder->setParent(this);
    updateOverlays();
}

void NetworkImageView::setErrorView(QWidget *errorView)
{
    delete _errorView;
    _errorView = errorView;
    if (errorView)
        errorView->setParent(this);
    updateOverlays();
}

void NetworkImageView::start()
{
    ++_generation; // an answer for an earlier URL is dropped
    if (_url.isEmpty()) {
        setState(State::Empty);
        return;
    }
    if (_fade)
        _fade->stop();
    _fadeOpacity = 1.0;
    if (_decodeToView) {
        if (!testAttribute(Qt::WA_Resized)) {
            setState(State::Loading); // until the view has its size: see resizeEvent
            return;
        }
        _decodeSize = viewDecodeSize();
    }
    load(false);
}

// A later load wins: the answer of an earlier one is dropped by its
// generation. With `keepShown` the picture shown stays until the new one is
// there, and stays if that one fails.
void NetworkImageView::load(bool keepShown)
{
    const quint64 generation = ++_generation;
    if (std::optional<QImage> hit = _cache->cached(_url, _decodeSize)) {
        _image = *hit;
        setState(State::Loaded);
        return;
    }
    if (!keepShown)
        setState(State::Loading);
    startDetached(loadInto(
                      this, _cache, _url, _decodeSize,
                      [generation, keepShown](NetworkImageView *view, std::optional<QImage> image) {
        if (view->_generation != generation)
            return;
        if (keepShown) {
            if (image) {
                view->_image = *image;
                view->update();
            }
            return;
        }
        view->_image = image.value_or(QImage());
        if (image)
            view->startFade();
        view->setState(image ? State::Loaded : State::Failed);
                      }),
                  QStringLiteral("network image"));
}

QSize NetworkImageView::viewDecodeSize() const
{
    const qreal ratio = devicePixelRatioF();
    const auto roundedUp = [](double length) { return qMax(1, int(std::ceil(length / decodeStep))) * decodeStep; };
    return QSize(roundedUp(width() * ratio), roundedUp(height() * ratio));
}

void NetworkImageView::startFade()
{
    if (_fadeDuration.count() <= 0)
        return;
    if (!_fade) {
        _fade = new QVariantAnimation(this);
        _fade->setStartValue(0.0);
        _fade->setEndValue(1.0);
        _fade->setEasingCurve(QEasingCurve::InOutQuad);
        connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            _fadeOpacity = value.toDouble();
            update();
        });
    }
    _fade->setDuration(int(_fadeDuration.count()));
    _fadeOpacity = 0.0;
    _fade->start();
}

void NetworkImageView::setState(State state)
{
    _state = state;
    updateOverlays();
    update();
    Q_EMIT stateChanged(state);
}

void NetworkImageView::updateOverlays()
{
    const bool failed = _state == State::Failed;
    if (_placeholder) {
        _placeholder->setGeometry(rect());
        _placeholder->setVisible(_state == State::Loading || _state == State::Empty || (failed && !_errorView));
    }
    if (_errorView) {
        _errorView->setGeometry(rect());
        _errorView->setVisible(failed);
    }
}

void NetworkImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateOverlays();
    // A view never sized by its parent or layout still has the default size.
    if (!_decodeToView || _url.isEmpty() || _state == State::Failed || !testAttribute(Qt::WA_Resized))
        return;
    const QSize wanted = viewDecodeSize();
    const bool loadStarted = _decodeSize.isValid();
    if (loadStarted && wanted.width() <= _decodeSize.width() && wanted.height() <= _decodeSize.height())
        return;
    _decodeSize = wanted;
    load(_state == State::Loaded);
}

QPainterPath NetworkImageView::shape() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), _radius, _radius);
    return path;
}

// The picture scaled (smoothly, in device pixels) to cover or fit this view
// and cut to its shape; made again when the picture, the size or the look
// changed.
const QImage &NetworkImageView::rendition()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(qRound(width() * ratio), qRound(height() * ratio));
    if (_renditionOf == _image.cacheKey() && _rendition.size() == pixels && _rendition.devicePixelRatio() == ratio)
        return _rendition;
    _renditionOf = _image.cacheKey();
    _rendition = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    _rendition.setDevicePixelRatio(ratio);
    _rendition.fill(Qt::transparent);
    if (pixels.isEmpty() || _image.isNull())
        return _rendition;
    const QSize scaled =
        _image.size().scaled(pixels, _fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    QPainter painter(&_rendition);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(shape());
    const QRectF target(
        QPointF((pixels.width() - scaled.width()) / 2 / ratio, (pixels.height() - scaled.height()) / 2 / ratio),
        QSizeF(scaled) / ratio);
    // A picture decoded for about this size (less than twice it) is drawn
    // filtered as it is; a larger one is first scaled down smoothly, which
    // filtering alone would alias.
    if (_image.width() < 2 * scaled.width() && _image.height() < 2 * scaled.height()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, _image);
    } else {
        QImage picture = smoothlyScaled(_image, scaled, Qt::IgnoreAspectRatio);
        picture.setDevicePixelRatio(ratio);
        painter.drawImage(target.topLeft(), picture);
    }
    return _rendition;
}

void NetworkImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (_state != State::Loaded || _fadeOpacity < 1.0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(shape());
        paintFallback(painter, _state == State::Loaded ? State::Loading : _state);
        painter.restore();
        if (_state != State::Loaded)
            return;
        painter.setOpacity(_fadeOpacity);
    }
    painter.drawImage(QPoint(0, 0), rendition());
}

void NetworkImageView::paintFallback(QPainter &painter, State state)
{
    painter.fillRect(rect(), palette().color(QPalette::Base));
    if (state != State::Failed)
        return;
    // A small crossed frame: the picture could not be shown.
    const int side = qMin(24, qMin(width(), height()) / 2);
    const QRect mark((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setPen(QPen(palette().color(QPalette::PlaceholderText), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(mark, 3, 3);
    painter.drawLine(mark.topLeft(), mark.bottomRight());
}
