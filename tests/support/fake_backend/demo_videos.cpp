/*
 * Draws a short animation, encodes its frames as JPEG and wraps them by hand in an AVI container,
 * which the video route serves. The container is built from the inside out, because a chunk's size
 * precedes its data: frames and index first, then headers that need the largest frame, then the
 * outer RIFF size. The byte helpers append to a growing array, so the order of calls is the file
 * layout.
 */
#include "support/fake_backend/demo_videos.h"

#include "support/fake_backend/fake_backend.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>

namespace {

// Copies exactly four bytes without a terminator, so the code must have at least four characters.
QByteArray fourCc(const char *code)
{
    return QByteArray(code, 4);
}

// Lowest byte first, as RIFF requires: 0x10 becomes 10 00 00 00.
void put32(QByteArray &out, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xFF));
}

void put16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

// The size field leaves out the padding byte that keeps the next chunk on an even offset: 5 data
// bytes store size 5 but take 8 + 5 + 1 = 14 bytes.
QByteArray chunk(const char *id, const QByteArray &data)
{
    QByteArray out = fourCc(id);
    put32(out, quint32(data.size()));
    out += data;
    if (data.size() % 2)
        out.append('\0');
    return out;
}

QByteArray list(const char *type, const QByteArray &data)
{
    return chunk("LIST", fourCc(type) + data);
}

QByteArray frameJpeg(int index, quint32 seed)
{
    const QSize size = DemoVideos::clipSize;
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The seed shifts the colour of the whole clip and the index drifts it per frame: seed 1,
    // frame 2 gives 47 + 18 = 65.
    const int hue = int((seed * 47 + index * 9) % 360);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor::fromHsv(hue, 140, 200));
    sky.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 180, 90));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 170));
    // The disc moves from x = 30 in frame 0 to 30 + 11 * 260 / 12 = 268 in frame 11, so with
    // radius 22 it stays inside the picture.
    const int x = 30 + index * (size.width() - 60) / DemoVideos::clipFrames;
    painter.drawEllipse(QPoint(x, size.height() / 2), 22, 22);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 70);
    return bytes;
}

} // namespace

namespace DemoVideos {

QByteArray clip(quint32 seed)
{
    const auto width = quint32(clipSize.width());
    const auto height = quint32(clipSize.height());
    QByteArray movi;
    QByteArray index;
    quint32 largest = 0;
    for (int i = 0; i < clipFrames; ++i) {
        const QByteArray jpeg = frameJpeg(i, seed);
        index += fourCc("00dc");
        put32(index, 0x10); // a key frame
        // Offsets count from the "movi" type code, hence the 4, and must be taken before this
        // frame is appended. After a 1001-byte first frame, stored as 1010 bytes, the second
        // starts at 1014.
        put32(index, quint32(4 + movi.size()));
        put32(index, quint32(jpeg.size()));
        largest = qMax(largest, quint32(jpeg.size()));
        movi += chunk("00dc", jpeg);
    }

    QByteArray mainHeader;
    // Microseconds per frame: 166666 at 6 frames per second.
    put32(mainHeader, 1000000 / clipFramesPerSecond);
    put32(mainHeader, largest * clipFramesPerSecond);
    put32(mainHeader, 0);
    put32(mainHeader, 0x10); // has an index
    put32(mainHeader, clipFrames);
    put32(mainHeader, 0);
    put32(mainHeader, 1); // one stream
    put32(mainHeader, largest);
    put32(mainHeader, width);
    put32(mainHeader, height);
    for (int i = 0; i < 4; ++i)
        put32(mainHeader, 0);

    QByteArray streamHeader = fourCc("vids") + fourCc("MJPG");
    put32(streamHeader, 0);
    put16(streamHeader, 0);
    put16(streamHeader, 0);
    put32(streamHeader, 0);
    put32(streamHeader, 1);                   // scale
    // Rate divided by scale is the frame rate, so 12 frames at 6 / 1 last two seconds, in step
    // with clipLength.
    put32(streamHeader, clipFramesPerSecond); // rate
    put32(streamHeader, 0);
    put32(streamHeader, clipFrames);
    put32(streamHeader, largest);
    put32(streamHeader, 0xFFFFFFFF); // default quality
    put32(streamHeader, 0);
    put16(streamHeader, 0);
    put16(streamHeader, 0);
    put16(streamHeader, quint16(width));
    put16(streamHeader, quint16(height));

    QByteArray format;
    // The size of this format header itself: the fields written below, with these four bytes, add
    // up to 40.
    put32(format, 40);
    put32(format, width);
    put32(format, height);
    put16(format, 1);
    put16(format, 24);
    format += fourCc("MJPG");
    put32(format, width * height * 3);
    for (int i = 0; i < 4; ++i)
        put32(format, 0);

    const QByteArray headers =
        list("hdrl", chunk("avih", mainHeader) + list("strl", chunk("strh", streamHeader) + chunk("strf", format)));
    const QByteArray body = fourCc("AVI ") + headers + list("movi", movi) + chunk("idx1", index);
    QByteArray file = fourCc("RIFF");
    // Counts what follows this field, including the "AVI " code but not the eight bytes before it.
    put32(file, quint32(body.size()));
    return file + body;
}

void installRoutes(FakeBackend &backend)
{
    backend.route("GET", QStringLiteral("/storage/videos/*"), [](const RecordedRequest &request) {
        if (request.path.contains(QLatin1String("missing")))
            return FakeReply::empty(404);
        // Hashing the path gives a video the same seed on each request. The quint8 cast keeps a
        // byte above 127 from turning into a huge seed through sign extension.
        const QByteArray digest = QCryptographicHash::hash(request.path.toUtf8(), QCryptographicHash::Md5);
        return FakeReply::text(clip(quint8(digest.at(0))), 200, "video/x-msvideo");
    });
}

} // namespace DemoVideos
