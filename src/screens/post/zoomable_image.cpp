/*
 * Shows one picture and decides who gets a mouse drag. The zoom state, derived from the picture's
 * transform, switches panning on and turns away new presses here. At normal size a press starts
 * undecided, and the first movement that is long enough settles it until release: vertical drags
 * are measured for speed and may call a page callback, sideways ones are forwarded to the
 * enclosing page view.
 */
#include "screens/post/zoomable_image.h"

#include "platform/ui/images/image_placeholders.h"
#include "platform/ui/images/zoomable_image_view.h"
#include "platform/ui/lists/page_view.h"

#include <QApplication>
#include <QMouseEvent>

#include <cmath>

namespace PostViewer {

ZoomableImage::ZoomableImage(const QString &url, const QString &heroTag, bool isCurrent, bool swipeEnabled,
                             Callbacks callbacks, QWidget *parent)
    : QWidget(parent), _picture(new ZoomableImageView(this)), _callbacks(std::move(callbacks)), _isCurrent(isCurrent),
      _swipeEnabled(swipeEnabled)
{
    setObjectName(heroTag);
    _picture->setLimits({0.5, 4.0, false});
    _picture->setWheelZooms(true);
    // Matches the initial _zoomed of false; _onTransformChanged touches panning only when that
    // flag flips.
    _picture->setPanEnabled(false);
    _picture->setPlaceholder(ImagePlaceholders::spinner(QColor(255, 255, 255, qRound(255 * 0.3)), 3));
    _picture->setErrorView(ImagePlaceholders::broken(48, QColor(255, 255, 255, qRound(255 * 0.54)), {},
                                                     QStringLiteral("图片加载失败"), 14));
    connect(_picture, &ZoomableImageView::transformChanged, this, &ZoomableImage::_onTransformChanged);
    connect(_picture, &ZoomableImageView::doubleClicked, this, &ZoomableImage::_handleDoubleTap);
    _picture->setUrl(QUrl(url));
}

double ZoomableImage::scaleOf(const QTransform &transform)
{
    // Measures the length of each transformed axis, so rotation does not matter: a quarter turn at
    // double size has m11 = 0 and m12 = 2, and still gives 2.
    return qMax(std::hypot(transform.m11(), transform.m12()), std::hypot(transform.m21(), transform.m22()));
}

void ZoomableImage::_onTransformChanged()
{
    const bool zoomed = scaleOf(_picture->transform()) > zoomedAbove;
    // Transforms arrive throughout a zoom; going from 1.5 to 2.0 changes nothing here, and the
    // callback hears only crossings of the limit.
    if (zoomed == _zoomed)
        return;
    _zoomed = zoomed;
    _picture->setPanEnabled(zoomed);
    if (_callbacks.onZoomChanged)
        _callbacks.onZoomChanged(zoomed);
}

void ZoomableImage::_handleDoubleTap()
{
    if (_zoomed)
        _resetZoom();
}

void ZoomableImage::_resetZoom()
{
    _picture->resetZoom(); // reports the return to normal size through _onTransformChanged
}

void ZoomableImage::setCurrent(bool isCurrent)
{
    _isCurrent = isCurrent;
    if (!isCurrent && _zoomed)
        _resetZoom();
}

void ZoomableImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _picture->setGeometry(rect());
}

void ZoomableImage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || _zoomed || !_swipeEnabled) {
        // An ignored press goes on to the parent widget, and _drag stays None, so later moves are
        // dropped here.
        event->ignore();
        return;
    }
    _drag = Drag::Undecided;
    _pressGlobal = event->globalPosition();
    _pressMs = qint64(event->timestamp());
    event->accept();
}

// A drag that turns out sideways goes to the page view around the page.
void ZoomableImage::mouseMoveEvent(QMouseEvent *event)
{
    const qint64 ms = qint64(event->timestamp());
    PageView *pages = PageView::enclosing(this, Qt::Horizontal);
    switch (_drag) {
    case Drag::None:
        return;
    case Drag::Vertical:
        _velocity.add(event->globalPosition().y(), ms);
        return;
    case Drag::Passed:
        if (pages)
            pages->updateDrag(event->globalPosition(), ms);
        return;
    case Drag::Undecided:
        break;
    }
    const QPointF moved = event->globalPosition() - _pressGlobal;
    if (moved.manhattanLength() < QApplication::startDragDistance())
        return;
    // A tie counts as sideways: with a start distance of 10, a move of (8, 8) has length 16 and
    // goes to the page view.
    if (std::abs(moved.y()) > std::abs(moved.x())) {
        _drag = Drag::Vertical;
        _velocity.start(_pressGlobal.y(), _pressMs);
        _velocity.add(event->globalPosition().y(), ms);
        return;
    }
    _drag = Drag::Passed;
    if (pages) {
        // Begins at the press point and time, so the distance covered while undecided is not lost.
        pages->beginDrag(_pressGlobal, _pressMs);
        pages->updateDrag(event->globalPosition(), ms);
    }
}

void ZoomableImage::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared before any callback runs, so the next press starts afresh whichever way this one
    // ends.
    const Drag drag = std::exchange(_drag, Drag::None);
    const qint64 ms = qint64(event->timestamp());
    if (drag == Drag::Passed) {
        if (PageView *pages = PageView::enclosing(this, Qt::Horizontal))
            pages->endDrag(ms);
        return;
    }
    if (drag != Drag::Vertical)
        return;
    const double speed = _velocity.speedAt(ms);
    // y grows downwards, so an upward swipe is negative: -450 calls onNext, 450 calls onPrevious,
    // and 200 does nothing. An absent callback makes the swipe a no-op.
    if (speed < -swipeSpeed && _callbacks.onNext)
        _callbacks.onNext();
    else if (speed > swipeSpeed && _callbacks.onPrevious)
        _callbacks.onPrevious();
}

} // namespace PostViewer
