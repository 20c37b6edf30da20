#include "platform/ui/images/network_image_view.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/images/image_cache.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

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
    start();
}

void NetworkImageView::setImage(const QImage &image)
{
    ++_generation; // an answer for an earlier URL is dropped
    _url = QUrl();
    _image = image;
    setState(image.isNull() ? State::Failed : State::Loaded);
}

void NetworkImageView::setFit(Fit fit)
{
    _fit = fit;
    update();
}

void NetworkImageView::setCornerRadius(int radius)
{
    _radius = radius;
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

// A later URL wins: an answer for an earlier one is dropped by its generation.
void NetworkImageView::start()
{
    const quint64 generation = ++_generation;
    if (_url.isEmpty()) {
        setState(State::Empty);
        return;
    }
    if (_fade)
        _fade->stop();
    _fadeOpacity = 1.0;
    if (std::optional<QImage> hit = _cache->cached(_url, _decodeSize)) {
        _image = *hit;
        setState(State::Loaded);
        return;
    }
    setState(State::Loading);
    startDetached(loadInto(
                      this, _cache, _url, _decodeSize,
                      [generation](NetworkImageView *view, std::optional<QImage> image) {
        if (view->_generation != generation)
            return;
        view->_image = image.value_or(QImage());
        if (image)
            view->startFade();
        view->setState(image ? State::Loaded : State::Failed);
                      }),
                  QStringLiteral("network image"));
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
}

QPainterPath NetworkImageView::shape() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), _radius, _radius);
    return path;
}

void NetworkImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(shape());
    if (_state != State::Loaded) {
        paintFallback(painter, _state);
        return;
    }
    const QSize scaled =
        _image.size().scaled(size(), _fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    if (_fadeOpacity < 1.0) {
        paintFallback(painter, State::Loading);
        painter.setOpacity(_fadeOpacity);
    }
    painter.drawImage(target, _image);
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
