/*
 * Decodes picture bytes into an upright image and keeps the reader's error text when the result is
 * null; the asynchronous form runs the same decoding on the thread pool, with its own copy of the
 * bytes.
 */
#include "utils/upright_image.h"

#include "platform/images/picture_scaling.h"

#include <QBuffer>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

UprightImage UprightImage::decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    UprightImage decoded{readUpright(reader), QString()};
    if (decoded.image.isNull())
        decoded.error = reader.errorString();
    return decoded;
}

QCoro::Task<UprightImage> UprightImage::decodeAside(QByteArray bytes)
{
    QFuture<UprightImage> decoding = QtConcurrent::run([bytes] { return decode(bytes); });
    UprightImage decoded = co_await decoding;
    co_return decoded;
}
