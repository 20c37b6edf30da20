#include "utils/upright_image.h"

#include <QBuffer>
#include <QImageReader>

UprightImage UprightImage::decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    UprightImage decoded{reader.read(), QString()};
    if (decoded.image.isNull())
        decoded.error = reader.errorString();
    return decoded;
}
