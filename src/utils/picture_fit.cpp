/*
 * Pictures are decoded, shrunk and encoded again here, entirely in memory, with Qt's image readers
 * and writers. Plain synchronous helpers do the work, and each coroutine at the end hands one job
 * to the global thread pool and awaits its future. The jobs own their inputs, so a caller may drop
 * its own at once. Failure travels as an empty value, which fitPicture alone turns into an
 * exception.
 */
#include "utils/picture_fit.h"

#include "platform/images/picture_scaling.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

#include <qcorofuture.h>

namespace {

QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, format);
    writer.setQuality(quality);
    // A failed write may already have put part of a file into `out`, so fresh empty bytes are
    // returned instead.
    if (!writer.write(image))
        return {};
    return out;
}

bool within(QSize size, QSize bound)
{
    return size.width() <= bound.width() && size.height() <= bound.height();
}

// The picture ready to go, or nothing when its bytes are no readable picture.
std::optional<NamedPicture> fit(const NamedPicture &picture, QSize bound, int quality)
{
    QBuffer buffer;
    buffer.setData(picture.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize upright = uprightSize(reader);
    if (!upright.isValid())
        return std::nullopt;
    const bool fits = within(upright, bound);
    const bool turned = reader.transformation() != QImageIOHandler::TransformationNone;
    // A 4000x3000 picture with a bound of 1000x1000 is read at 1000x750.
    QImage image = readUpright(reader, fits ? upright : upright.scaled(bound, Qt::KeepAspectRatio));
    if (image.isNull())
        return std::nullopt;
    // This comes after the decoding on purpose: bytes that go back untouched have still been read
    // as a picture. A turned picture is encoded again even when it fits, so that its pixels are
    // stored upright.
    if (fits && !turned)
        return picture;
    if (!within(image.size(), bound)) // a codec that ignored the size asked for
        image = smoothlyScaled(image, bound, Qt::KeepAspectRatio);
    const bool transparent = image.hasAlphaChannel();
    // JPEG has no alpha channel, hence the conversion to RGB32. The choice goes by the pixel
    // format, so an opaque picture in a format with alpha becomes a PNG.
    const QByteArray bytes = transparent ? encode(image, "png", quality)
                                         : encode(image.convertToFormat(QImage::Format_RGB32), "jpeg", quality);
    if (bytes.isEmpty())
        return std::nullopt;
    const QString suffix = transparent ? QStringLiteral(".png") : QStringLiteral(".jpg");
    // Just the last suffix is replaced: "trip.day1.bmp" becomes "trip.day1.jpg".
    return NamedPicture{bytes, QFileInfo(picture.name).completeBaseName() + suffix};
}

bool readsThrough(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize upright = uprightSize(reader);
    if (!upright.isValid())
        return false;
    const QSize check(64, 64);
    return !readUpright(reader, within(upright, check) ? upright : upright.scaled(check, Qt::KeepAspectRatio)).isNull();
}

} // namespace

QString UnreadablePictureError::userText() const
{
    return QStringLiteral("无法读取该图片：") + _fileName;
}

QCoro::Task<NamedPicture> fitPicture(NamedPicture picture, QSize bound, int quality)
{
    // The job takes a copy, because the name is needed again below for the error.
    QFuture<std::optional<NamedPicture>> fitting =
        QtConcurrent::run([picture, bound, quality] { return fit(picture, bound, quality); });
    std::optional<NamedPicture> ready = co_await fitting;
    if (!ready)
        throw UnreadablePictureError(picture.name);
    co_return std::move(*ready);
}

QCoro::Task<QByteArray> pngFileOf(QImage picture)
{
    // A quality of -1 leaves the choice to Qt's default.
    QFuture<QByteArray> encoding =
        QtConcurrent::run([picture = std::move(picture)] { return encode(picture, "png", -1); });
    co_return co_await encoding;
}

QCoro::Task<bool> isReadablePicture(QByteArray bytes)
{
    QFuture<bool> reading = QtConcurrent::run([bytes] { return readsThrough(bytes); });
    co_return co_await reading;
}

QCoro::Task<QImage> smallCopyOf(QByteArray bytes, QSize bound)
{
    QFuture<QImage> reading = QtConcurrent::run([bytes, bound] { return readUprightCovering(bytes, bound); });
    co_return co_await reading;
}
