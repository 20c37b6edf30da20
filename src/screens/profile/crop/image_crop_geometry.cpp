/*
 * Turns pointer movement into a new crop box or picture transform, and turns the final pair into
 * pixels. Two spaces meet here: screen points, and layer points, in which the fitted picture lies
 * before it is panned and zoomed. Cropping takes points on the frame back through toLayer and
 * imageDisplayRect to picture pixels, finds their bounds and draws that region into a new image.
 * Nothing is kept between calls, so the caller must pass the same screen size it paints with.
 */
#include "screens/profile/crop/image_crop_geometry.h"

#include "utils/checked_clamp.h"

#include <QBuffer>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>
#include <vector>

namespace ImageCropGeometry {

namespace {

// The picture pixel under a layer point, or nothing off the picture (edges count as on it).
std::optional<QPointF> childToImage(QPointF point, const QRectF &display, QSizeF image)
{
    if (point.x() < display.left() || point.x() > display.right() || point.y() < display.top()
        || point.y() > display.bottom())
        return std::nullopt;
    // With a 2000×1000 picture shown at (0, 100) sized 800×400, the layer point (400, 300) gives
    // pixel (1000, 500).
    return QPointF((point.x() - display.left()) / display.width() * image.width(),
                   (point.y() - display.top()) / display.height() * image.height());
}

struct Bounds {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// The least and greatest picture position over the screen points that map onto the picture.
std::optional<Bounds> sampleBounds(const std::vector<QPointF> &screenPoints, const QImage &image,
                                   const ImageTransform &transform, QSizeF screen)
{
    const QRectF display = imageDisplayRect(QSizeF(image.size()), screen);
    std::optional<Bounds> bounds;
    for (const QPointF &point : screenPoints) {
        const std::optional<QPointF> pixel = childToImage(transform.toLayer(point), display, QSizeF(image.size()));
        if (!pixel)
            continue;
        // The first hit seeds both ends; starting from the zero defaults would pull the minimum to
        // the picture's top-left corner.
        if (!bounds) {
            bounds = Bounds{pixel->x(), pixel->y(), pixel->x(), pixel->y()};
            continue;
        }
        bounds->minX = std::min(bounds->minX, pixel->x());
        bounds->minY = std::min(bounds->minY, pixel->y());
        bounds->maxX = std::max(bounds->maxX, pixel->x());
        bounds->maxY = std::max(bounds->maxY, pixel->y());
    }
    return bounds;
}

std::optional<QImage> cropRectangle(const QImage &image, const ImageTransform &transform, const QRectF &crop,
                                    QSizeF screen)
{
    const QPointF middle = crop.center();
    // The four corners and the four edge midpoints stand for the frame.
    const std::optional<Bounds> b = sampleBounds(
        {crop.topLeft(), crop.topRight(), crop.bottomLeft(), crop.bottomRight(), QPointF(middle.x(), crop.top()),
         QPointF(middle.x(), crop.bottom()), QPointF(crop.left(), middle.y()), QPointF(crop.right(), middle.y())},
        image, transform, screen);
    if (!b)
        return std::nullopt;
    const double w = image.width();
    const double h = image.height();
    // Stopping one pixel short of the far edge leaves room for the minimum width and height of 1
    // below.
    const double left = checkedClamp(b->minX, 0.0, w - 1);
    const double top = checkedClamp(b->minY, 0.0, h - 1);
    const double width = checkedClamp(b->maxX - b->minX, 1.0, w - left);
    const double height = checkedClamp(b->maxY - b->minY, 1.0, h - top);
    // The width is capped at 1600 and the height follows the region's proportions, without
    // enlarging: 3200×1600 becomes 1600×800, while 800×400 stays as it is.
    const int outWidth = int(std::min(width, 1600.0));
    const int outHeight = int(outWidth / (width / height));
    // A very flat region can truncate to no height: 3000×1 gives 1600 / 3000, which is 0.
    if (outWidth <= 0 || outHeight <= 0)
        return std::nullopt;
    QImage output(outWidth, outHeight, QImage::Format_ARGB32_Premultiplied);
    output.fill(Qt::transparent);
    QPainter painter(&output);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, outWidth, outHeight), image, QRectF(left, top, width, height));
    painter.end();
    return output;
}

std::optional<QImage> cropCircle(const QImage &image, const ImageTransform &transform, const QRectF &crop,
                                 QSizeF screen)
{
    // Samples the circle's rim every 7.5 degrees, so the bounds come from the circle and not from
    // the corners of its box.
    std::vector<QPointF> points;
    for (int i = 0; i < 48; ++i) {
        const double angle = i * 2 * std::numbers::pi / 48;
        points.emplace_back(crop.center().x() + std::cos(angle) * crop.width() / 2,
                            crop.center().y() + std::sin(angle) * crop.height() / 2);
    }
    const std::optional<Bounds> b = sampleBounds(points, image, transform, screen);
    if (!b)
        return std::nullopt;
    const double w = image.width();
    const double h = image.height();
    // The larger span becomes the side, so that the square source is not stretched when drawn into
    // the square output.
    double side = std::max(b->maxX - b->minX, b->maxY - b->minY);
    const double left = checkedClamp((b->minX + b->maxX) / 2 - side / 2, 0.0, w - 1);
    const double top = checkedClamp((b->minY + b->maxY) / 2 - side / 2, 0.0, h - 1);
    // The square was placed by its centre and then clamped, so it may still run past the right or
    // bottom edge; cutting the one side keeps it square.
    side = std::min({side, w - left, h - top});
    // A single sample on the picture has equal minimum and maximum, hence no area to draw.
    if (!(side > 0))
        return std::nullopt;
    // The output side stays within 200 to 1200 whatever the source: 150 is enlarged to 200, 3000
    // is reduced to 1200.
    const int t = checkedClamp(int(side), 200, 1200);
    QImage output(t, t, QImage::Format_ARGB32_Premultiplied);
    output.fill(Qt::transparent);
    QPainter painter(&output);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, t, t));
    // The clip must be set before drawing; it leaves the corners at the transparent fill.
    painter.setClipPath(circle);
    painter.drawImage(QRectF(0, 0, t, t), image, QRectF(left, top, side, side));
    painter.end();
    return output;
}

} // namespace

QRectF imageDisplayRect(QSizeF image, QSizeF screen)
{
    const double a = image.width() / image.height();
    const double W = screen.width();
    const double H = screen.height();
    // A picture relatively wider than the screen fills the width, others the height. For 2000×1000
    // on 800×600 the ratio 2 exceeds 1.33, giving 800×400 at (0, 100).
    if (a > W / H)
        return {0, (H - W / a) / 2, W, W / a};
    return {(W - a * H) / 2, 0, a * H, H};
}

// Sizes the box from the screen width alone and centres it. On 400×800 a circle gets side 300 at
// (50, 250), and a rectangle without a ratio is 340 wide and 191.25 high.
CropBox initialCropBox(CropShape shape, std::optional<double> aspectRatio, QSizeF screen)
{
    const double W = screen.width();
    const double H = screen.height();
    if (shape == CropShape::circle) {
        const double side = 0.75 * W;
        return {{(W - side) / 2, (H - side) / 2}, {side, side}};
    }
    const double width = 0.85 * W;
    const double height = width / aspectRatio.value_or(defaultRectangleRatio);
    return {{(W - width) / 2, (H - height) / 2}, {width, height}};
}

int hitCorner(const CropBox &box, QPointF point)
{
    const QRectF r = box.rect();
    const QPointF corners[] = {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()};
    // The array order gives the numbers that resizeCrop expects, and decides when a small box has
    // several corners within reach.
    for (int i = 0; i < 4; ++i)
        if (QLineF(point, corners[i]).length() < cornerReach)
            return i + 1;
    return 0;
}

bool isInsideCropBox(CropShape shape, const CropBox &box, QPointF point)
{
    const QRectF r = box.rect();
    // Half the width serves as the radius, as in the painted hole, so the box's corners outside
    // the circle do not count as inside.
    if (shape == CropShape::circle)
        return QLineF(point, r.center()).length() <= r.width() / 2;
    return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom();
}

ImageTransform transformImage(const ImageTransform &start, QPointF startFocal, QPointF focal, double gestureScale)
{
    const double scale = checkedClamp(start.scale * gestureScale, minimumScale, maximumScale);
    // The factor comes from the clamped scale, not from the gesture, so the picture stops growing
    // at the limit without sliding away from the fingers.
    const double k = scale / start.scale;
    // Keeps the layer point that was under startFocal under focal. From offset (0, 0) and scale 1,
    // doubling about (100, 100) gives offset (-100, -100), and layer point (100, 100) still lands
    // on -100 + 2 × 100 = 100.
    return {focal - (startFocal - start.offset) * k, scale};
}

CropBox moveCrop(const CropBox &start, QPointF delta, QSizeF screen)
{
    // The size never changes here. If the box is wider than the screen the upper bound is
    // negative, and the lower bound 0 wins.
    const double left = checkedClamp(start.origin.x() + delta.x(), 0.0, screen.width() - start.size.width());
    const double top = checkedClamp(start.origin.y() + delta.y(), 0.0, screen.height() - start.size.height());
    return {{left, top}, start.size};
}

// First moves the grabbed edges freely, then adapts the result to a circle or a ratio. The delta
// is the total since the gesture began, applied to the start box. A corner other than 1, 2 or 3 is
// handled as the bottom-right.
CropBox resizeCrop(CropShape shape, std::optional<double> aspectRatio, const CropBox &start, int corner, QPointF delta,
                   QSizeF screen)
{
    const double L0 = start.origin.x(), T0 = start.origin.y();
    const double W0 = start.size.width(), H0 = start.size.height();
    const double R0 = L0 + W0, B0 = T0 + H0;
    const double W = screen.width(), H = screen.height();
    const double dx = delta.x(), dy = delta.y();
    const double m = minimumSide;
    double L = L0, T = T0, w = W0, h = H0;
    const bool leftSide = corner == 1 || corner == 3;
    const bool topSide = corner == 1 || corner == 2;
    if (leftSide) {
        // The right edge stays put and the left one stops 100 short of it: a box from 100 to 300
        // dragged by 150 gets L = 200 and w = 100.
        L = checkedClamp(L0 + dx, 0.0, R0 - m);
        w = R0 - L;
    } else {
        w = checkedClamp(W0 + dx, m, W - L0);
    }
    if (topSide) {
        T = checkedClamp(T0 + dy, 0.0, B0 - m);
        h = B0 - T;
    } else {
        h = checkedClamp(H0 + dy, m, H - T0);
    }

    if (shape == CropShape::circle) {
        // Averages both sides, so each direction of the drag counts half: a 200 box dragged by
        // (40, 0) from the bottom-right becomes 220.
        const double side = checkedClamp(std::max((w + h) / 2, m), m, std::min(W, H));
        const double cx = L0 + W0 / 2, cy = T0 + H0 / 2;
        // A grabbed left or top edge is placed afresh about the start box's centre; otherwise the
        // start edge is kept.
        L = leftSide ? checkedClamp(cx - side / 2, 0.0, W - side) : L0;
        T = topSide ? checkedClamp(cy - side / 2, 0.0, H - side) : T0;
        return {{L, T}, {side, side}};
    }
    if (!aspectRatio)
        return {{L, T}, {w, h}};

    const double r = *aspectRatio;
    switch (corner) {
    case 1:
        // The side that is short for the ratio leads, so the box fits within the freely dragged
        // one. At ratio 2, a free 300×100 becomes 200×100. L or T is then recomputed to hold the
        // bottom-right corner.
        if ((R0 - L) / (B0 - T) > r) {
            h = checkedClamp(B0 - T, m, B0);
            w = h * r;
            L = R0 - w;
        } else {
            w = checkedClamp(R0 - L, m, R0);
            h = w / r;
            T = B0 - h;
        }
        break;
    case 2:
        // Only vertical movement counts for the top-right corner; the width computed above is
        // replaced.
        h = checkedClamp(B0 - T, m, B0);
        w = h * r;
        break;
    case 3:
        // Only horizontal movement counts for the bottom-left corner; the height is derived and
        // the top edge stays.
        w = checkedClamp(R0 - L, m, R0);
        h = w / r;
        break;
    default:
        // The side that changed more leads, and a tie goes to the width. A 320×180 box at 16:9
        // dragged by (32, 10) becomes 352×198.
        if (std::abs(w - W0) >= std::abs(h - H0)) {
            w = checkedClamp(w, m, W - L0);
            h = w / r;
        } else {
            h = checkedClamp(h, m, H - T0);
            w = h * r;
        }
        break;
    }
    // A side derived from the ratio was not checked against the screen, so it is cut to end at the
    // edge.
    if (L + w > W)
        w = W - L;
    if (T + h > H)
        h = H - T;
    return {{L, T}, {w, h}};
}

std::optional<QImage> cropImage(CropShape shape, const QImage &image, const ImageTransform &transform,
                                const CropBox &box, QSizeF screen)
{
    // toLayer divides by the scale, so it must be positive; the negated comparison also turns away
    // NaN.
    if (image.isNull() || !(transform.scale > 0))
        return std::nullopt;
    return shape == CropShape::circle ? cropCircle(image, transform, box.rect(), screen)
                                      : cropRectangle(image, transform, box.rect(), screen);
}

std::optional<QByteArray> cropPng(CropShape shape, const QImage &image, const ImageTransform &transform,
                                  const CropBox &box, QSizeF screen)
{
    const std::optional<QImage> cropped = cropImage(shape, image, transform, box, screen);
    if (!cropped)
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The buffer writes straight into bytes, which is why they can be returned without a further
    // read.
    if (!cropped->save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace ImageCropGeometry
