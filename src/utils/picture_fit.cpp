#include "utils/picture_fit.h"

#include "platform/images/picture_scaling.h"
#include "utils/upright_image.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

namespace {

// The size the picture shows at, read from its header alone; invalid for bytes that are no picture.
QSize uprightSizeOf(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize stored = reader.size();
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? stored.transposed() : stored;
}

QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return out;
}

NamedPicture fit(NamedPicture picture, QSize bound, int quality)
{
    const QSize size = uprightSizeOf(picture.bytes);
    if (!size.isValid() || (size.width() <= bound.width() && size.height() <= bound.height()))
        return picture;
    const UprightImage decoded = UprightImage::decode(picture.bytes);
    if (decoded.image.isNull())
        return picture;
    const QImage scaled = smoothlyScaled(decoded.image, bound, Qt::KeepAspectRatio);
    const bool transparent = scaled.hasAlphaChannel();
    const QByteArray bytes = transparent ? encode(scaled, "png", quality)
                                         : encode(scaled.convertToFormat(QImage::Format_RGB32), "jpeg", quality);
    if (bytes.isEmpty())
        return picture;
    const QString suffix = transparent ? QStringLiteral(".png") : QStringLiteral(".jpg");
    return NamedPicture{bytes, QFileInfo(picture.name).completeBaseName() + suffix};
}

} // namespace

QCoro::Task<NamedPicture> fitPicture(NamedPicture picture, QSize bound, int quality)
{
    QFuture<NamedPicture> fitting =
        QtConcurrent::run([picture = std::move(picture), bound, quality] { return fit(picture, bound, quality); });
    co_return co_await fitting;
}

QCoro::Task<QByteArray> pngFileOf(QImage picture)
{
    QFuture<QByteArray> encoding =
        QtConcurrent::run([picture = std::move(picture)] { return encode(picture, "png", -1); });
    co_return co_await encoding;
}
