#pragma once

#include "platform/ui/lists/velocity_tracker.h"

#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ZoomableImageView;

namespace PostViewer {

// One page of the post image viewer: the picture fitted inside the page,
// zoomable from half to four times that size. It counts as zoomed above 1.01.
// At normal size a quick vertical swipe (faster than 300 pixels per second)
// goes to the next picture (upwards) or the previous one (downwards), while a
// sideways drag pages as usual; zoomed, drags move the picture instead. A
// double click on a zoomed picture returns it to normal size at once (it
// never zooms in). A page that stops being the current one while zoomed
// returns to normal size too.
class ZoomableImage : public QWidget {
    Q_OBJECT
public:
    static constexpr double zoomedAbove = 1.01;
    static constexpr double swipeSpeed = 300.0;

    struct Callbacks {
        std::function<void()> onPrevious; // absent on the first page
        std::function<void()> onNext;     // absent on the last page
        std::function<void(bool zoomed)> onZoomChanged;
    };

    ZoomableImage(const QString &url, const QString &heroTag, bool isCurrent, bool swipeEnabled, Callbacks callbacks,
                  QWidget *parent = nullptr);

    ZoomableImageView *picture() const { return _picture; }
    bool isZoomed() const { return _zoomed; }
    bool swipeEnabled() const { return _swipeEnabled; }
    void setSwipeEnabled(bool enabled) { _swipeEnabled = enabled; }
    void setCurrent(bool isCurrent);

    // The largest scale factor on any axis of the transform.
    static double scaleOf(const QTransform &transform);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Drag { None, Undecided, Vertical, Passed };

    ZoomableImageView *_picture;
    Callbacks _callbacks;
    bool _isCurrent;
    bool _swipeEnabled;
    bool _zoomed = false;
    Drag _drag = Drag::None;
    QPointF _pressGlobal;
    qint64 _pressMs = 0;
    VelocityTracker _velocity;
    void _onTransformChanged();
    void _handleDoubleTap();
    void _resetZoom();
};

} // namespace PostViewer
