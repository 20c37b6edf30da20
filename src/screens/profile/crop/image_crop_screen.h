#pragma once

#include "screens/profile/crop/image_crop_geometry.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <optional>

#include <qcorotask.h>

class PlainLabel;
class ProgressRing;
class QLabel;
class QPushButton;

// A full-window page on which the user frames part of a picture for an
// avatar (a circle) or a cover (a rectangle, held to a ratio when one is
// given) and gets it back as PNG bytes. The picture is fitted to the window
// under a dark mask with a clear crop box: dragging inside the box moves it,
// dragging a corner resizes it, dragging outside pans the picture, and the
// wheel (or a touchpad pinch) zooms the picture about the pointer. Confirm
// answers the PNG, or nothing when the box covers none of the picture; the
// close button, "返回" and Escape answer nothing. The picture is decoded on a
// worker thread while a progress ring turns; one that cannot be decoded shows
// its error. UI thread only.
class ImageCropScreen : public QWidget {
    Q_OBJECT
public:
    enum class _InteractionMode { none, moveImage, moveCrop, resizeCrop };

    ImageCropScreen(QByteArray imageBytes, CropShape shape, std::optional<double> aspectRatio = std::nullopt,
                    QWidget *parent = nullptr);

    // Pushes the screen on the navigator holding `context` and answers what it closed with.
    static QCoro::Task<std::optional<QByteArray>> open(QWidget *context, QByteArray imageBytes, CropShape shape,
                                                       std::optional<double> aspectRatio = std::nullopt);

    bool isLoading() const { return _loading; }
    const std::optional<QString> &errorText() const { return _errorText; }
    const ImageCropGeometry::CropBox &cropBox() const { return _crop; }
    const ImageCropGeometry::ImageTransform &imageTransform() const { return _transform; }
    _InteractionMode interactionMode() const { return _mode; }
    int activeCorner() const { return _activeCorner; }
    QPushButton *closeButton() const { return _close; }
    QPushButton *confirmButton() const { return _confirm; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<> _loadImage(QByteArray bytes);
    void _showState();
    void _initCropBoxOnceSized();
    void _initCropBox(QSizeF screen);
    void _finish(const std::optional<QByteArray> &result);
    void _zoomAbout(QPointF focal, double factor);
    void _paintReady(QPainter &painter) const;
    void _layoutChildren();

    CropShape _shape;
    std::optional<double> _aspectRatio;
    QImage _image;
    bool _loading = true;
    std::optional<QString> _errorText;
    ImageCropGeometry::ImageTransform _transform;
    ImageCropGeometry::CropBox _crop;
    _InteractionMode _mode = _InteractionMode::none;
    QPointF _startFocal;
    ImageCropGeometry::ImageTransform _startTransform;
    ImageCropGeometry::CropBox _startCrop;
    int _activeCorner = 0;
    bool _multiTouch = false;

    QPushButton *_close;
    QPushButton *_confirm;
    QLabel *_hint;
    ProgressRing *_ring;
    QWidget *_failed;
    PlainLabel *_failedText = nullptr;
    // One pointer's gesture: start, moves (with the scale factor of a pinch, 1 for a drag) and end.
    void _onScaleStart(QPointF focal, int pointers = 1);
    void _onScaleUpdate(QPointF focal, double scale = 1.0, int pointers = 1);
    void _onScaleEnd();
    std::optional<QByteArray> _doCrop() const;
    friend class ImageCropScreenTestAccess;
};
