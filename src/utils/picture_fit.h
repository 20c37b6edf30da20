#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <qcorotask.h>

// A picture to upload, in memory, with the file name it goes under.
struct NamedPicture {
    QByteArray bytes;
    QString name;
};

// Brings a picture within a size bound before it is uploaded: one larger than
// `bound` is turned upright, scaled down to fit inside it and encoded again at
// `quality` as JPEG (PNG when it has transparency), its name's suffix following
// the new format. A picture that already fits, and bytes that are no picture,
// come back as they were. Decodes and encodes on the thread pool.
QCoro::Task<NamedPicture> fitPicture(NamedPicture picture, QSize bound, int quality);

// A picture held in memory (a pasted screenshot) as the bytes of a PNG file; empty when it cannot
// be encoded. Encodes on the thread pool.
QCoro::Task<QByteArray> pngFileOf(QImage picture);
