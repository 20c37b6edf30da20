#include "platform/images/picture_scaling.h"

#include "platform/images/reduced_png.h"

#include <QBuffer>
#include <QImageReader>

namespace {

bool hasPalette(QImage::Format format)
{
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
}

// Whether the reader's decoder would hold the whole stored frame to read it smaller, and that frame
// is over the budget: the toolkit's PNG decoder scales only after reading every pixel.
bool readsWholeFrameOverBudget(QImageReader &reader)
{
    const QSize stored = reader.size();
    return reader.format() == "png" && qint64(stored.width()) * stored.height() > decodedPixelBudget;
}

} // namespace

QImage inFullColour(const QImage &image)
{
    if (!hasPalette(image.format()))
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QImage smoothlyScaled(const QImage &image, QSize size, Qt::AspectRatioMode mode)
{
    return inFullColour(image).scaled(size, mode, Qt::SmoothTransformation);
}

QImage smoothlyScaledToWidth(const QImage &image, int width)
{
    return inFullColour(image).scaledToWidth(width, Qt::SmoothTransformation);
}

QImage readScaled(QImageReader &reader, QSize size)
{
    if (!size.isValid())
        return reader.read();
    if (!hasPalette(reader.imageFormat())) {
        reader.setScaledSize(size);
        return reader.read();
    }
    // The size is the stored picture's, which the orientation tag may turn.
    const bool turned =
        reader.autoTransform() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QImage whole = reader.read();
    if (whole.isNull())
        return whole;
    return smoothlyScaled(whole, turned ? size.transposed() : size, Qt::IgnoreAspectRatio);
}

QSize withinDecodeBudget(QSize size)
{
    // Halved, as a JPEG decoder reduces while it reads: a size in between would have it read the
    // whole frame first.
    while (qint64(size.width()) * size.height() > decodedPixelBudget)
        size = QSize(qMax(1, size.width() / 2), qMax(1, size.height() / 2));
    return size;
}

QSize uprightSize(QImageReader &reader)
{
    const QSize stored = reader.size();
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? stored.transposed() : stored;
}

QImage readUpright(QImageReader &reader, QSize target)
{
    reader.setAutoTransform(true);
    const QSize upright = uprightSize(reader);
    if (!upright.isValid())
        return reader.read();
    const QSize wanted = withinDecodeBudget(target.isValid() ? target : upright);
    if (wanted == upright)
        return reader.read();
    // The decoder scales the stored picture, before turning it upright.
    const bool lying = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize stored = lying ? wanted.transposed() : wanted;
    if (readsWholeFrameOverBudget(reader)) // the toolkit reads no orientation tag in a PNG
        return readReducedPng(reader.device(), stored);
    return readScaled(reader, stored);
}

QSize coveringSize(QSize source, QSize bound)
{
    if (source.isEmpty())
        return source;
    const double byWidth = bound.width() > 0 ? double(bound.width()) / source.width() : 0.0;
    const double byHeight = bound.height() > 0 ? double(bound.height()) / source.height() : 0.0;
    const double factor = qMax(byWidth, byHeight);
    if (factor <= 0.0 || factor >= 1.0)
        return source;
    return QSize(qMax(1, qRound(source.width() * factor)), qMax(1, qRound(source.height() * factor)));
}

QImage readUprightCovering(const QByteArray &bytes, QSize bound)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readUpright(reader, coveringSize(uprightSize(reader), bound));
}
