#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <stdexcept>

#include <qcorotask.h>

// A picture to upload, in memory, with the file name it goes under.
struct NamedPicture {
    QByteArray bytes;
    QString name;
};

// Bytes that the decoder cannot read as a picture, whatever their file is called.
class UnreadablePictureError : public std::runtime_error {
public:
    explicit UnreadablePictureError(QString fileName)
        : std::runtime_error("unreadable picture"), _fileName(std::move(fileName))
    {
    }
    const QString &fileName() const { return _fileName; }
    // What the user reads: "无法读取该图片" and the file's name.
    QString userText() const;

private:
    QString _fileName;
};

// Makes a picture ready to upload within a size bound: it is read whole (decoded no larger than the
// bound, so a camera's full-size photo fits in memory), and one larger than `bound` or stored turned
// (a camera's orientation tag) is scaled to fit inside it, upright, and encoded again at `quality`
// as JPEG (PNG when it has transparency), its name's suffix following the new format. A readable
// picture that already fits upright comes back as it was. Throws UnreadablePictureError for bytes
// that are no readable picture. Decodes and encodes on the thread pool.
QCoro::Task<NamedPicture> fitPicture(NamedPicture picture, QSize bound, int quality);

// Whether the bytes are a picture the decoder reads through (decoded small, so that a picture of
// any size is checked quickly). Reads on the thread pool.
QCoro::Task<bool> isReadablePicture(QByteArray bytes);

// A small copy of the picture in `bytes` to show: upright, read no larger than it must be to cover
// `bound` (see coveringSize). Null for bytes that are no picture. Reads on the thread pool.
QCoro::Task<QImage> smallCopyOf(QByteArray bytes, QSize bound);

// What a pasted picture is called where it is stored: it has no file name of its own.
inline QString pastedPictureName()
{
    return QStringLiteral("pasted.png");
}

// A picture held in memory (a pasted screenshot) as the bytes of a PNG file; empty when it cannot
// be encoded. Encodes on the thread pool.
QCoro::Task<QByteArray> pngFileOf(QImage picture);
