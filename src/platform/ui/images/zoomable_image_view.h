#pragma once

#include "platform/ui/images/network_image_view.h"

#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <optional>

// A picture that can be zoomed and moved. It opens fitted inside the view
// (scale 1: all of it visible), zooms within its limits around the pointer
// with Ctrl + wheel (or the plain wheel where allowed), and while it is
// larger than the view a drag moves it, never further than its edges. A drag
// it does not take (the picture fits) goes to its parent, such as the page
// view it sits in. Loading and failure look as for NetworkImageView.
class ZoomableImageView : public NetworkImageView {
    Q_OBJECT
public:
    // Scales are relative to the fitted picture. With `maximumOfCover` the
    // maximum counts from the scale at which the picture covers the whole view.
    struct Limits {
        double minimum = 1.0;
        double maximum = 1.0;
        bool maximumOfCover = false;
    };

    explicit ZoomableImageView(QWidget *parent = nullptr, ImageCache *cache = nullptr);

    void setLimits(Limits limits);
    double minimumScale() const;
    double maximumScale() const;
    // The scale at which the picture covers the whole view; 1 while there is no picture.
    double coverScale() const;
    double scale() const { return _scale; }
    QPointF offset() const { return _offset; }

    // Kept within the limits; the point of the picture under `anchor` (this
    // view's coordinates, its centre when absent) stays where it is.
    void setScale(double scale, std::optional<QPointF> anchor = std::nullopt);
    void resetZoom();
    void panBy(QPointF delta);

    void setPanEnabled(bool on) { _panEnabled = on; }
    void setWheelZooms(bool on) { _wheelZooms = on; }
    // When on, a double click zooms a fitted picture to cover the view (at
    // least twice its size) around the pointer, and any other back to fitted.
    void setDoubleClickZooms(bool on) { _doubleClickZooms = on; }

    // Where the picture is drawn now; empty while there is none.
    QRectF imageRect() const;
    // From the fitted picture to where it is drawn: a scale about the view's centre, then the offset.
    QTransform transform() const;

Q_SIGNALS:
    void transformChanged();
    void doubleClicked(QPointF position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintFallback(QPainter &painter, State state) override;

private:
    QRectF fittedRect() const;
    QPointF clampedOffset(QPointF offset, double scale) const;
    bool exceedsView() const;
    void apply(double scale, QPointF offset);

    Limits _limits;
    double _scale = 1.0;
    QPointF _offset;
    bool _panEnabled = true;
    bool _wheelZooms = false;
    bool _doubleClickZooms = false;
    std::optional<QPointF> _panFrom;
};
