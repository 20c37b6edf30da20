/*
 * Bounds a picture's width and re-encodes it as PNG on a worker thread. compressImage runs
 * compress, which learns the upright width, decodes the bytes from the start, scaled down if they
 * are too wide, and encodes the frame. A step that fails ends in an Outcome that carries the input
 * bytes. The log line travels in the same Outcome and is written once the worker is done.
 */
#include "utils/image_compressor.h"

#include "platform/images/picture_scaling.h"
#include "platform/log/log.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

namespace {

struct Outcome {
    QByteArray bytes;
    QString logLine;
};

// The camera's orientation tag is applied: the upload shows upright, as the
// image cache shows the original.
void openReader(QBuffer &buffer, QImageReader &reader)
{
    // The reader keeps only a pointer to the buffer, so callers declare the buffer first and it
    // outlives the reader.
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.setAutoTransform(true);
}

Outcome unchanged(const QByteArray &input, const QString &why)
{
    return Outcome{input, QStringLiteral("ImageCompressor: compression failed (%1), returning original").arg(why)};
}

// Reads only what the codec needs to learn the first frame's width.
int firstFrameWidth(const QByteArray &bytes, QString &error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader;
    openReader(buffer, reader);
    const QSize size = uprightSize(reader);
    if (size.isValid())
        return size.width();
    // When no size can be had up front, the frame itself is decoded to learn its width.
    const QImage frame = reader.read();
    if (frame.isNull()) {
        error = reader.errorString();
        return -1;
    }
    return frame.width();
}

QImage decodeFirstFrame(const QByteArray &bytes, int sourceWidth, QString &error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader;
    openReader(buffer, reader);
    QSize target;
    if (sourceWidth > ImageCompressor::maxWidth) {
        // The decoder scales the stored picture, before turning it upright.
        const QSize stored = reader.size();
        const QSize upright = uprightSize(reader);
        if (stored.isValid() && upright.width() > 0) {
            // A picture stored as 4000x3000 and turned to 3000x4000 has factor 1920 / 3000 = 0.64
            // and target 2560x1920, which is 1920 wide once upright. The lower bound of 1 keeps a
            // very thin picture from rounding to an empty size.
            const double factor = double(ImageCompressor::maxWidth) / upright.width();
            target = QSize(qMax(1, qRound(stored.width() * factor)), qMax(1, qRound(stored.height() * factor)));
        }
    }
    QImage frame = readScaled(reader, target);
    if (frame.isNull()) {
        error = reader.errorString();
        return frame;
    }
    if (frame.width() > ImageCompressor::maxWidth) // codecs that ignore a target size
        frame = smoothlyScaledToWidth(frame, ImageCompressor::maxWidth);
    return frame;
}

QByteArray encodePng(const QImage &frame)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // An empty array stands for failure, and compress tests for it.
    if (!writer.write(frame))
        return {};
    return out;
}

Outcome compress(const QByteArray &input)
{
    QString error;
    const int width = firstFrameWidth(input, error);
    if (width < 0)
        return unchanged(input, error);
    const QImage frame = decodeFirstFrame(input, width, error);
    if (frame.isNull())
        return unchanged(input, error);
    const QByteArray png = encodePng(frame);
    if (png.isEmpty())
        return Outcome{input, QStringLiteral("ImageCompressor: re-encode returned null, returning original")};
    // The sizes are only logged, not compared: the PNG is returned even when it is larger than the
    // input.
    return Outcome{png, QStringLiteral("ImageCompressor: %1 -> %2 bytes (%3x%4)")
                            .arg(input.size())
                            .arg(png.size())
                            .arg(frame.width())
                            .arg(frame.height())};
}

} // namespace

QCoro::Task<QByteArray> ImageCompressor::compressImage(QByteArray bytes)
{
    // Decoding and encoding run on the thread pool so the window keeps painting.
    QFuture<Outcome> work = QtConcurrent::run([bytes] {
        // Caught inside the worker, so a thrown error becomes an ordinary Outcome with the input
        // bytes instead of surfacing at the co_await.
        try {
            return compress(bytes);
        } catch (const std::exception &e) {
            return unchanged(bytes, QString::fromUtf8(e.what()));
        }
    });
    const Outcome outcome = co_await work;
    writeLogLine(outcome.logLine);
    co_return outcome.bytes;
}
