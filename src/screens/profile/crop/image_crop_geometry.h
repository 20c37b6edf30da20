#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

enum class CropShape { circle, rectangle };

// The arithmetic of the image crop screen, apart from its widget: where the
// fitted picture lies, the first crop box, which corner a pointer grabs, how
// moves and resizes change the box, and the rendering of the framed part.
// Coordinates are the screen's logical pixels; the picture layer is drawn at
// offset + scale × point. Bounds that can fall below their minimum are
// clamped with the lower bound winning. Pure functions, any thread.
namespace ImageCropGeometry {

constexpr double minimumSide = 100;
constexpr double cornerReach = 36;
constexpr double minimumScale = 0.5;
constexpr double maximumScale = 4.0;
constexpr double defaultRectangleRatio = 16.0 / 9.0;

struct CropBox {
    QPointF origin;
    QSizeF size;

    QRectF rect() const { return {origin, size}; }
    bool isInitialised() const { return size.width() > 0 || size.height() > 0; }
};

struct ImageTransform {
    QPointF offset;
    double scale = 1.0;

    QPointF toScreen(QPointF layerPoint) const { return offset + scale * layerPoint; }
    QPointF toLayer(QPointF screenPoint) const { return (screenPoint - offset) / scale; }
};

// Where the picture, fitted inside a box of the screen size and centred, lies in layer coordinates.
QRectF imageDisplayRect(QSizeF image, QSizeF screen);
CropBox initialCropBox(CropShape shape, std::optional<double> aspectRatio, QSizeF screen);
// 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right: the first corner
// nearer than 36 to the point; 0 for none.
int hitCorner(const CropBox &box, QPointF point);
bool isInsideCropBox(CropShape shape, const CropBox &box, QPointF point);
// The picture's transform after a pinch or drag from `startFocal` to `focal` with the gesture's scale factor.
ImageTransform transformImage(const ImageTransform &start, QPointF startFocal, QPointF focal, double gestureScale);
CropBox moveCrop(const CropBox &start, QPointF delta, QSizeF screen);
CropBox resizeCrop(CropShape shape, std::optional<double> aspectRatio, const CropBox &start, int corner, QPointF delta,
                   QSizeF screen);

// The framed part of the picture as an image (a circle: square, transparent
// outside the inscribed circle); nothing when no sample point of the box lies
// on the picture or the output would be empty.
std::optional<QImage> cropImage(CropShape shape, const QImage &image, const ImageTransform &transform,
                                const CropBox &box, QSizeF screen);
// The same, encoded as PNG; nothing also when encoding fails.
std::optional<QByteArray> cropPng(CropShape shape, const QImage &image, const ImageTransform &transform,
                                  const CropBox &box, QSizeF screen);

} // namespace ImageCropGeometry
