#pragma once

#include "platform/network/image_fetcher.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>

#include <qcorotimer.h>

// A photo-like JPEG: a gradient with grain, so the encoder cannot cheat.
inline QByteArray benchPhoto(int index, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsv(index * 40 % 360, 160, 230));
    gradient.setColorAt(1, QColor::fromHsv((index * 40 + 120) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QRandomGenerator grain(index + 1);
    for (int y = 0; y < size.height(); y += 2) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] ^= grain.bounded(0x000F0F0F);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// Serves pictures from memory by URL, answering on a later turn of the event
// loop as a network would; an unknown URL gets no bytes.
class MemoryFetcher : public ImageFetcher {
public:
    explicit MemoryFetcher(const QHash<QString, QByteArray> &photos) : _photos(photos) {}

    QCoro::Task<QByteArray> fetch(QUrl url, Progress) override
    {
        QTimer delay;
        delay.setSingleShot(true);
        delay.start(0);
        co_await delay;
        co_return _photos.value(url.toString());
    }

private:
    const QHash<QString, QByteArray> &_photos;
};
