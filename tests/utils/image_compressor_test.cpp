/*
 * Runs encoded pictures through ImageCompressor and checks the bytes that come back together with
 * the log line written on the way. Pictures are generated in memory, and results are decoded again
 * to compare size and pixels. Input that cannot be decoded must come back untouched.
 */
#include "platform/log/log.h"
#include "support/await_task.h"
#include "support/encoded_image.h"
#include "utils/image_compressor.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

namespace {

QByteArray encoded(const QSize &size, const char *format)
{
    return testing_support::encodedImage(size, format, QColor(30, 120, 200));
}

bool isPng(const QByteArray &bytes)
{
    // The signature holds no zero byte, so passing it as a plain C string compares it in full.
    return bytes.startsWith("\x89PNG\r\n\x1a\n");
}

struct CompressorRun {
    QByteArray output;
    QStringList lines;
};

CompressorRun run(const QByteArray &input)
{
    CompressorRun result;
    // The sink writes into a local variable, so the previous one must be back in place before this
    // function returns; await finishes the task first, while lines are still being collected.
    LogSink previous = setLogSink([&](const QString &line) { result.lines << line; });
    result.output = testing_support::await(ImageCompressor::compressImage(input));
    setLogSink(previous);
    return result;
}

struct SizeCase {
    QSize input;
    const char *format;
    QSize expected;
};

// Height follows the width's scale: 1921x1000 becomes 1920 wide and 1000 * 1920 / 1921 = 999.5,
// cut to 999. A picture 100 wide and 5000 high keeps its size, and small ones are not enlarged.
TEST(ImageCompressor, OnlyTheWidthIsBoundedAndTheResultIsAlwaysPng)
{
    const SizeCase cases[] = {
        {{1920, 1080}, "png", {1920, 1080}}, {{1921, 1000}, "png", {1920, 999}}, {{3840, 2160}, "jpg", {1920, 1080}},
        {{100, 5000}, "jpg", {100, 5000}},   {{64, 48}, "jpg", {64, 48}},
    };
    for (const SizeCase &c : cases) {
        const QByteArray input = encoded(c.input, c.format);
        const CompressorRun r = run(input);
        ASSERT_TRUE(isPng(r.output)) << c.input.width() << "x" << c.input.height();
        const QImage out = QImage::fromData(r.output);
        EXPECT_EQ(out.size(), c.expected) << c.input.width() << "x" << c.input.height();
        // Must be fatal, as the next check indexes the first line.
        ASSERT_EQ(r.lines.size(), 1);
        EXPECT_EQ(r.lines[0], QStringLiteral("ImageCompressor: %1 -> %2 bytes (%3x%4)")
                                  .arg(input.size())
                                  .arg(r.output.size())
                                  .arg(c.expected.width())
                                  .arg(c.expected.height()));
    }
}

bool reddish(QRgb pixel)
{
    // Loose bounds, because JPEG does not keep the red exact.
    return qRed(pixel) > 200 && qBlue(pixel) < 60;
}

// A phone photo stored on its side with orientation 6 is uploaded upright:
// the stored left edge (red) becomes the top. The width bound applies to the
// upright picture.
TEST(ImageCompressor, AnOrientationTagIsAppliedBeforeTheWidthIsBounded)
{
    const struct {
        QSize stored;
        QSize expected;
    } cases[] = {{{300, 100}, {100, 300}}, {{3000, 2400}, {1920, 2400}}};
    // The second case shows the order: 3000x2400 turns to 2400x3000 and then shrinks to 1920x2400.
    // Bounding the stored width first would end at 1536x1920.
    for (const auto &c : cases) {
        const QByteArray input = testing_support::orientedJpeg(testing_support::redLeftBlueRight(c.stored), 6);
        const QImage out = QImage::fromData(run(input).output);
        ASSERT_EQ(out.size(), c.expected) << c.stored.width() << "x" << c.stored.height();
        // Sampled a little inside the edge, in the middle of the width.
        EXPECT_TRUE(reddish(out.pixel(out.width() / 2, 2))) << "top";
        EXPECT_FALSE(reddish(out.pixel(out.width() / 2, out.height() - 3))) << "bottom";
    }
}

// A failure is reported in the log only; the caller receives its own bytes and no error, for empty
// input too.
TEST(ImageCompressor, UndecodableInputComesBackUnchanged)
{
    for (const QByteArray &input : {QByteArray("definitely not a picture"), QByteArray()}) {
        const CompressorRun r = run(input);
        EXPECT_EQ(r.output, input);
        ASSERT_EQ(r.lines.size(), 1);
        EXPECT_TRUE(r.lines[0].startsWith(QStringLiteral("ImageCompressor: compression failed (")));
        EXPECT_TRUE(r.lines[0].endsWith(QStringLiteral("), returning original")));
    }
}

// Two 1x1 frames from a white-and-black palette: white, then black.
QByteArray twoFrameGif()
{
    // The lengths are spelled out because these blocks contain zero bytes, at which a QByteArray
    // built from a bare C string would stop.
    const QByteArray header("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00", 19);
    const QByteArray loop("!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    const QByteArray frameControl("!\xf9\x04\x00\x0a\x00\x00\x00", 8);
    const QByteArray descriptor(",\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    const QByteArray whitePixel("\x02\x02\x44\x01\x00", 5);
    const QByteArray blackPixel("\x02\x02\x4c\x01\x00", 5);
    return header + loop + frameControl + descriptor + whitePixel + frameControl + descriptor + blackPixel + ";";
}

TEST(ImageCompressor, AnimatedPictureKeepsOnlyItsFirstFrame)
{
    const QByteArray gif = twoFrameGif();
    QBuffer source;
    source.setData(gif);
    ASSERT_EQ(QImageReader(&source).imageCount(), 2); // the fixture really is animated

    const CompressorRun r = run(gif);
    ASSERT_TRUE(isPng(r.output));
    const QImage out = QImage::fromData(r.output);
    ASSERT_EQ(out.size(), QSize(1, 1));
    // White proves it is the first frame, since the second is black; PNG is lossless, so the
    // colour can be compared exactly.
    EXPECT_EQ(out.pixelColor(0, 0), QColor(Qt::white));
}

} // namespace
