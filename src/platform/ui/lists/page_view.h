#pragma once

#include "platform/ui/lists/velocity_tracker.h"

#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// Pages side by side (or one above the other), one filling the view at a
// time. A drag moves the pages with the pointer and settles on a whole page
// when it ends: a quick flick or more than half a page goes on to the next
// one, and a drag past either end springs back. The arrow keys along the
// view's direction (and Page Up / Page Down on a vertical one) turn pages,
// animated over 300 ms.
// Pages are built when they come next to the one shown and dropped when they
// move further away, so a long run of pages keeps at most four alive; what a
// page must remember across that is kept by whoever builds it.
//
// A drag that starts along the other direction is passed to the nearest
// enclosing page view of that direction, so a horizontal strip of pictures
// can sit inside a vertical strip of posts. Children that handle some drags
// themselves pass the rest on through beginDrag / updateDrag / endDrag.
class PageView : public QWidget {
    Q_OBJECT
public:
    using PageBuilder = std::function<QWidget *(int index)>;

    static constexpr int turnMs = 300;
    // Pixels per second above which a drag that ends turns the page whatever its length.
    static constexpr double flingSpeed = 400.0;

    explicit PageView(Qt::Orientation orientation, QWidget *parent = nullptr);

    Qt::Orientation orientation() const { return _orientation; }
    // Drops every page and starts over with `count` pages, showing `initialPage` (clamped).
    void setPages(int count, PageBuilder builder, int initialPage = 0);
    int count() const { return _count; }
    // The page nearest to the current position.
    int currentPage() const { return _current; }
    // The page at `index` when it is built, else null.
    QWidget *pageWidget(int index) const { return _pages.value(index); }
    // Fractional position in pages: 1.5 lies halfway between pages 1 and 2.
    double position() const { return _position; }

    void jumpToPage(int index);
    void animateToPage(int index);
    // A wheel notch turns one page (off by default: the wheel goes to the parent).
    void setWheelPaging(bool on) { _wheelPaging = on; }
    QVariantAnimation *runningAnimation() const;

    void beginDrag(QPointF globalPos, qint64 timestampMs);
    void updateDrag(QPointF globalPos, qint64 timestampMs);
    void endDrag(qint64 timestampMs);
    bool isDragging() const { return _dragging; }

    // The closest page view of that direction around the widget (the widget itself excluded).
    static PageView *enclosing(const QWidget *widget, Qt::Orientation orientation);

Q_SIGNALS:
    // The nearest page changed, during a drag or an animation as well.
    void pageChanged(int index);
    // A press and release without a drag, on no child that took it.
    void tapped(QPointF globalPos);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double extent() const;
    double along(QPointF point) const;
    void setPosition(double position);
    void layoutPages();
    void stopAnimation();
    void settle(int target);

    Qt::Orientation _orientation;
    int _count = 0;
    PageBuilder _builder;
    QMap<int, QPointer<QWidget>> _pages;
    double _position = 0.0;
    int _current = 0;
    QVariantAnimation *_animation = nullptr;
    bool _wheelPaging = false;
    int _wheelRest = 0;

    // A pointer press that has not yet chosen a direction.
    bool _pressed = false;
    QPointF _pressGlobal;
    qint64 _pressMs = 0;
    PageView *_delegate = nullptr;

    bool _dragging = false;
    double _dragStartAlong = 0.0;
    double _dragStartPosition = 0.0;
    VelocityTracker _velocity;
};
