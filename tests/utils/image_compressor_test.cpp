#include "platform/log/log.h"
#include "support/await_task.h"
#include "utils/image_compressor.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

QByteArray encoded(const QSize &size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

bool isPng(const QByteArray &bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n");
}

struct CompressorRun {
    QByteArray output;
    QStringList lines;
};

CompressorRun run(const QByteArray &input)
{
    CompressorRun result;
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

TEST(ImageCompressor, OnlyTheWidthIsBoundedAndTheResultIsAlwaysPng)
{
    const SizeCase cases[] = {
        {{1920, 1080}, "png", {1920, 1080}},
        {{1921, 1000}, "png", {1920, 999}},
        {{3840, 2160}, "jpg", {1920, 1080}},
        {{100, 5000}, "jpg", {100, 5000}},
        {{64, 48}, "jpg", {64, 48}},
    };
    for (const SizeCase &c : cases) {
        const QByteArray input = encoded(c.input, c.format);
        const CompressorRun r = run(input);
        ASSERT_TRUE(isPng(r.output)) << c.input.width() << "x" << c.input.height();
        const QImage out = QImage::fromData(r.output);
        EXPECT_EQ(out.size(), c.expected) << c.input.width() << "x" << c.input.height();
        ASSERT_EQ(r.lines.size(), 1);
        EXPECT_EQ(r.lines[0], QStringLiteral("ImageCompressor: %1 -> %2 bytes (%3x%4)")
                                  .arg(input.size())
                                  .arg(r.output.size())
                                  .arg(c.expected.width())
                                  .arg(c.expected.height()));
    }
}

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

} // namespace
