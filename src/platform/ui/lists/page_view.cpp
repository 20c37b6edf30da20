/*
 * Shows a row or column of pages at a fractional position, where 1.5 is halfway between pages 1
 * and 2. Drags, wheel, keys and jumps move it through setPosition, which places the pages and then
 * reports a new nearest page. Pages are built on demand around the position and dropped once far
 * from it. A drag across the view's own axis is handed to the nearest enclosing view of the other
 * orientation.
 */
#include "platform/ui/lists/page_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace {

// How far a drag may pull past the first or last page, in pages, and how
// much of the pointer's movement it follows out there.
constexpr double overscrollLimit = 0.3;
constexpr double overscrollFollow = 0.35;

} // namespace

PageView::PageView(Qt::Orientation orientation, QWidget *parent) : QWidget(parent), _orientation(orientation)
{
    setFocusPolicy(Qt::StrongFocus);
}

void PageView::setPages(int count, PageBuilder builder, int initialPage)
{
    stopAnimation();
    for (const QPointer<QWidget> &page : std::as_const(_pages))
        if (page) {
            page->hide();
            page->deleteLater();
        }
    _pages.clear();
    _count = qMax(0, count);
    _builder = std::move(builder);
    _position = _count > 0 ? qBound(0, initialPage, _count - 1) : 0;
    // Set directly rather than through setPosition, so the initial page emits no pageChanged.
    _current = int(_position);
    layoutPages();
}

void PageView::jumpToPage(int index)
{
    if (_count == 0)
        return;
    stopAnimation();
    setPosition(qBound(0, index, _count - 1));
}

void PageView::animateToPage(int index)
{
    if (_count == 0)
        return;
    index = qBound(0, index, _count - 1);
    stopAnimation();
    // qFuzzyCompare is relative and of no use next to 0, so both sides are moved up by 1.
    if (qFuzzyCompare(_position + 1.0, index + 1.0))
        return;
    _animation = new QVariantAnimation(this);
    _animation->setStartValue(_position);
    _animation->setEndValue(double(index));
    _animation->setDuration(turnMs);
    _animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setPosition(value.toDouble()); });
    connect(_animation, &QVariantAnimation::finished, this, [this, index] {
        stopAnimation();
        setPosition(index);
    });
    _animation->start();
}

QVariantAnimation *PageView::runningAnimation() const
{
    return _animation && _animation->state() == QAbstractAnimation::Running ? _animation : nullptr;
}

void PageView::stopAnimation()
{
    if (!_animation)
        return;
    // The member is cleared and the signals are cut before stopping, so no late value or finish
    // can move the pages. deleteLater is needed because this also runs inside the animation's own
    // finished signal.
    QVariantAnimation *animation = std::exchange(_animation, nullptr);
    animation->disconnect(this);
    animation->stop();
    animation->deleteLater();
}

double PageView::extent() const
{
    // At least 1, because updateDrag divides by it and a view may have no size yet.
    return qMax(1, _orientation == Qt::Horizontal ? width() : height());
}

double PageView::along(QPointF point) const
{
    return _orientation == Qt::Horizontal ? point.x() : point.y();
}

void PageView::setPosition(double position)
{
    _position = position;
    layoutPages();
    if (_count == 0)
        return;
    // Beyond the ends the end page stays nearest: with 3 pages, 2.3 gives 2 and -0.3 gives 0. The
    // signal follows the layout, so listeners find the pages in place.
    const int nearest = qBound(0, int(std::lround(position)), _count - 1);
    if (nearest != _current) {
        _current = nearest;
        Q_EMIT pageChanged(nearest);
    }
}

void PageView::layoutPages()
{
    if (_count == 0)
        return;
    // Keeps one page more on either side than the position touches: at 1.4 of 5 pages, 0 to 3 are
    // kept and only 1 and 2 are shown. In a view 400 pixels wide page 2 then starts at 240.
    const int first = qMax(0, int(std::floor(_position)) - 1);
    const int last = qMin(_count - 1, int(std::ceil(_position)) + 1);
    for (auto it = _pages.begin(); it != _pages.end();) {
        if (it.key() >= first && it.key() <= last) {
            ++it;
            continue;
        }
        if (QWidget *page = it.value()) {
            page->hide();
            page->deleteLater();
        }
        it = _pages.erase(it);
    }
    for (int index = first; index <= last; ++index) {
        // Null when the page was deleted elsewhere or the builder gave none; each layout that
        // covers the index asks the builder again.
        QPointer<QWidget> &page = _pages[index];
        if (!page && _builder) {
            page = _builder(index);
            if (page)
                page->setParent(this);
        }
        if (!page)
            continue;
        const int offset = int(std::lround((index - _position) * extent()));
        page->setGeometry(_orientation == Qt::Horizontal ? QRect(offset, 0, width(), height())
                                                         : QRect(0, offset, width(), height()));
        page->setVisible(std::abs(index - _position) < 1.0);
    }
}

void PageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPages();
}

void PageView::beginDrag(QPointF globalPos, qint64 timestampMs)
{
    stopAnimation();
    _dragging = true;
    _dragStartAlong = along(globalPos);
    _dragStartPosition = _position;
    _velocity.start(_dragStartAlong, timestampMs);
}

void PageView::updateDrag(QPointF globalPos, qint64 timestampMs)
{
    if (!_dragging || _count == 0)
        return;
    const double now = along(globalPos);
    // The position runs against the pointer: 100 pixels left on a 400 pixel page adds 0.25. Past
    // the ends the surplus is damped and capped: -0.4 becomes -0.14, while -1 would give -0.35 and
    // stops at -0.3.
    double position = _dragStartPosition - (now - _dragStartAlong) / extent();
    const double lastPage = _count - 1;
    if (position < 0)
        position = qMax(-overscrollLimit, position * overscrollFollow);
    else if (position > lastPage)
        position = qMin(lastPage + overscrollLimit, lastPage + (position - lastPage) * overscrollFollow);
    _velocity.add(now, timestampMs);
    setPosition(position);
}

void PageView::endDrag(qint64 timestampMs)
{
    if (!_dragging)
        return;
    _dragging = false;
    const double speed = _velocity.speedAt(timestampMs);
    // A slow release goes to the nearest page, a flick to the next whole page in its direction:
    // 1.2 flicked forward gives 2, 0.8 flicked back gives 0.
    int target = int(std::lround(_position));
    if (speed <= -flingSpeed)
        target = int(std::floor(_position)) + 1; // the pages were flicked towards the next one
    else if (speed >= flingSpeed)
        target = int(std::ceil(_position)) - 1;
    settle(qBound(0, target, _count - 1));
}

void PageView::settle(int target)
{
    if (qFuzzyCompare(_position + 1.0, target + 1.0)) {
        setPosition(target);
        return;
    }
    animateToPage(target);
}

PageView *PageView::enclosing(const QWidget *widget, Qt::Orientation orientation)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *pages = qobject_cast<PageView *>(w); pages && pages->orientation() == orientation)
            return pages;
    return nullptr;
}

void PageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _pressed = true;
    _pressGlobal = event->globalPosition();
    _pressMs = qint64(event->timestamp());
    _delegate = nullptr;
    event->accept();
}

void PageView::mouseMoveEvent(QMouseEvent *event)
{
    const qint64 ms = qint64(event->timestamp());
    if (_dragging) {
        updateDrag(event->globalPosition(), ms);
        return;
    }
    if (_delegate) {
        _delegate->updateDrag(event->globalPosition(), ms);
        return;
    }
    if (!_pressed)
        return;
    const QPointF moved = event->globalPosition() - _pressGlobal;
    if (moved.manhattanLength() < QApplication::startDragDistance())
        return;
    const Qt::Orientation axis = std::abs(moved.x()) >= std::abs(moved.y()) ? Qt::Horizontal : Qt::Vertical;
    PageView *target = axis == _orientation ? this : enclosing(this, axis);
    // With no view for that axis the gesture is dropped: later moves do nothing and the release is
    // no tap.
    if (!target) {
        _pressed = false;
        return;
    }
    if (target != this)
        _delegate = target;
    // Starting from the press point makes the distance below the drag threshold count too.
    target->beginDrag(_pressGlobal, _pressMs);
    target->updateDrag(event->globalPosition(), ms);
}

void PageView::mouseReleaseEvent(QMouseEvent *event)
{
    const qint64 ms = qint64(event->timestamp());
    // Must be read before endDrag clears _dragging, or a drag would count as a tap.
    const bool wasTap = _pressed && !_dragging && !_delegate;
    if (_dragging)
        endDrag(ms);
    else if (_delegate)
        _delegate->endDrag(ms);
    _pressed = false;
    _delegate = nullptr;
    if (wasTap)
        Q_EMIT tapped(event->globalPosition());
}

void PageView::wheelEvent(QWheelEvent *event)
{
    if (!_wheelPaging || _count == 0) {
        event->ignore();
        return;
    }
    _wheelRest += event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    // Counting from the page a running turn is heading for lets quick notches add up: two from
    // page 0 lead to page 2.
    const int target = runningAnimation() ? int(std::lround(_animation->endValue().toDouble())) : _current;
    // Small deltas add up to a full step of 120: three of -50 turn one page forward, and the
    // surplus 30 is dropped.
    if (std::abs(_wheelRest) >= QWheelEvent::DefaultDeltasPerStep) {
        const int step = _wheelRest < 0 ? 1 : -1;
        _wheelRest = 0;
        animateToPage(target + step);
    }
    event->accept();
}

void PageView::keyPressEvent(QKeyEvent *event)
{
    const bool horizontal = _orientation == Qt::Horizontal;
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        step = horizontal ? -1 : 0;
        break;
    case Qt::Key_Right:
        step = horizontal ? 1 : 0;
        break;
    case Qt::Key_Up:
        step = horizontal ? 0 : -1;
        break;
    case Qt::Key_Down:
        step = horizontal ? 0 : 1;
        break;
    case Qt::Key_PageUp:
        step = horizontal ? 0 : -1;
        break;
    case Qt::Key_PageDown:
        step = horizontal ? 0 : 1;
        break;
    default:
        break;
    }
    // Keys across the view's axis are ignored, which passes them on to the parent widget.
    if (step == 0 || _count == 0) {
        event->ignore();
        return;
    }
    const int from = runningAnimation() ? int(std::lround(_animation->endValue().toDouble())) : _current;
    animateToPage(from + step);
    event->accept();
}
