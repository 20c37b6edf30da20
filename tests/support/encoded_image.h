#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <utility>

namespace testing_support {

// A one-colour image of `size` as the bytes of a file in `format` ("png", "jpg", ...).
inline QByteArray encodedImage(const QSize &size, const char *format, const QColor &colour,
                               QImage::Format pixels = QImage::Format_RGB32)
{
    QImage image(size, pixels);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A one-colour PNG of `size` stored with a colour table: 1-bit (`Format_Mono`) or 8-bit
// (`Format_Indexed8`). The table holds `colour` and blue; `alpha` gives `colour` that opacity.
inline QByteArray palettePng(const QSize &size, QImage::Format pixels, const QColor &colour, int alpha = 255)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QColor entry = colour;
    entry.setAlpha(alpha);
    QImage stored = image.convertToFormat(pixels, {entry.rgba(), qRgb(0, 0, 255)});
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    stored.save(&buffer, "png");
    return bytes;
}

// A JPEG of `stored` (as the sensor wrote it) whose EXIF orientation tag says
// how to turn it upright: 6 means a quarter turn clockwise, as a phone held
// upright writes its photos.
inline QByteArray orientedJpeg(const QImage &stored, quint16 orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    stored.save(&buffer, "jpg", 95);
    // APP1 "Exif": a big-endian TIFF header and one IFD entry, 0x0112 SHORT = orientation.
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008"
                                          "0001"
                                          "011200030000000100000000"
                                          "00000000");
    tiff[18] = char(orientation >> 8);
    tiff[19] = char(orientation & 0xff);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    QByteArray app1 = QByteArray::fromHex("ffe1");
    app1.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// A picture whose left half is red and right half blue.
inline QImage redLeftBlueRight(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

// A camera's JPEG: the left half red, the right half blue as stored, with its orientation tag (1:
// as stored). Drawn, not filled pixel by pixel, so that a full-size one is quick to make.
inline QImage cameraFrame(QSize stored)
{
    QImage image(stored, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, stored.width() / 2, stored.height()), Qt::red);
    painter.fillRect(QRect(stored.width() / 2, 0, stored.width() - stored.width() / 2, stored.height()), Qt::blue);
    painter.end();
    return image;
}

inline QByteArray cameraJpeg(QSize stored, quint16 orientation)
{
    return orientedJpeg(cameraFrame(stored), orientation);
}

// The same picture saved as PNG, as a screenshot tool or an editor saves a photo.
inline QByteArray cameraPng(QSize stored)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    cameraFrame(stored).save(&buffer, "png");
    return png;
}

// Pure enough to tell the two halves of redLeftBlueRight apart after scaling and JPEG.
inline bool reddish(const QColor &colour)
{
    return colour.red() > 200 && colour.blue() < 80;
}

inline bool bluish(const QColor &colour)
{
    return colour.blue() > 200 && colour.red() < 80;
}

// What a file manager offers a drop: a camera's photo ("photo.jpg", 3000 x 2000, upright by its tag)
// and bytes that are no picture ("broken.png"), written into `folder`. Their paths, in that order;
// empty ones when a file could not be written.
inline std::pair<QString, QString> droppedPictureFiles(const QTemporaryDir &folder)
{
    const QString photo = folder.filePath(QStringLiteral("photo.jpg"));
    const QString broken = folder.filePath(QStringLiteral("broken.png"));
    for (const auto &[path, bytes] :
         {std::pair{photo, cameraJpeg(QSize(3000, 2000), 1)}, std::pair{broken, QByteArray(4096, 'q')}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
    }
    return {photo, broken};
}

} // namespace testing_support
