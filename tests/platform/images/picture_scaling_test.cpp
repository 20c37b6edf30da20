#include "platform/images/picture_scaling.h"
#include "support/encoded_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QColor orange(255, 140, 0);

struct Stored {
    const char *name;
    QImage::Format format;
    int alpha;
};

const Stored storedPictures[] = {
    {"1-bit", QImage::Format_Mono, 255},
    {"palette", QImage::Format_Indexed8, 255},
    {"palette with transparency", QImage::Format_Indexed8, 128},
};

// Within rounding of `colour` at the opacity `alpha`.
bool nearly(const QColor &seen, const QColor &colour, int alpha)
{
    const auto close = [](int a, int b) { return qAbs(a - b) <= 2; };
    return close(seen.red(), colour.red()) && close(seen.green(), colour.green()) && close(seen.blue(), colour.blue())
           && close(seen.alpha(), alpha);
}

QImage readAt(const QByteArray &bytes, QSize size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readScaled(reader, size);
}

// An orange picture stored with a colour table stays orange (and as opaque as it was) whichever way it
// is scaled down.
TEST(PictureScaling, PicturesStoredWithAColourTableKeepTheirColoursWhenScaled)
{
    for (const Stored &stored : storedPictures) {
        const QByteArray png = testing_support::palettePng({400, 300}, stored.format, orange, stored.alpha);
        const QImage decoded = QImage::fromData(png);
        ASSERT_EQ(decoded.format(), stored.format) << stored.name; // the fixture really has a colour table
        const struct {
            const char *way;
            QImage image;
        } results[] = {
            {"scaled", smoothlyScaled(decoded, {100, 100}, Qt::KeepAspectRatio)},
            {"scaled to a width", smoothlyScaledToWidth(decoded, 100)},
            {"read scaled", readAt(png, {100, 75})},
        };
        for (const auto &result : results) {
            ASSERT_EQ(result.image.size(), QSize(100, 75)) << stored.name << ", " << result.way;
            const QColor centre = result.image.pixelColor(50, 37);
            EXPECT_TRUE(nearly(centre, orange, stored.alpha))
                << stored.name << ", " << result.way << ": " << centre.name(QColor::HexArgb).toStdString();
        }
    }
}

// A PNG of `size` in `format`: its left half `left`, its right half `right`.
QByteArray halvesPng(QSize size, QImage::Format format, const QColor &left, const QColor &right)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(right);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), left);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(format).save(&buffer, "png");
    return bytes;
}

// A PNG larger than the toolkit lets its decoder hold whole (8000 x 6000, as a camera's photo saved
// as PNG) is read reduced, in its colours and with its transparency, whatever its pixels are stored
// as; a file cut short is no picture rather than a fault.
TEST(PictureScaling, PngFilesTooLargeToDecodeWholeAreReadReduced)
{
    const QSize stored(8000, 6000);
    const QColor clear(0, 0, 255, 0);
    const struct {
        const char *name;
        QByteArray png;
        QColor left;
        QColor right;
    } cases[] = {
        {"full colour", halvesPng(stored, QImage::Format_RGB32, orange, Qt::blue), orange, Qt::blue},
        {"with transparency", halvesPng(stored, QImage::Format_ARGB32, orange, clear), orange, clear},
        {"palette", testing_support::palettePng(stored, QImage::Format_Indexed8, orange), orange, orange},
        {"grey", halvesPng(stored, QImage::Format_Grayscale8, Qt::white, Qt::black), Qt::white, Qt::black},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage covering = readUprightCovering(c.png, {1200, 1200});
        ASSERT_EQ(covering.size(), QSize(1600, 1200));
        const QImage whole = readUprightCovering(c.png);
        ASSERT_EQ(whole.size(), QSize(4000, 3000)) << "within the decoding budget";
        for (const QImage &image : {covering, whole}) {
            const QColor left = image.pixelColor(image.width() / 4, image.height() / 2);
            const QColor right = image.pixelColor(image.width() * 3 / 4, image.height() / 2);
            EXPECT_TRUE(nearly(left, c.left, c.left.alpha())) << left.name(QColor::HexArgb).toStdString();
            EXPECT_EQ(right.alpha(), c.right.alpha());
            if (c.right.alpha() > 0) {
                EXPECT_TRUE(nearly(right, c.right, c.right.alpha())) << right.name(QColor::HexArgb).toStdString();
            }
        }
    }
    const QByteArray cut = cases[0].png.left(cases[0].png.size() / 2);
    EXPECT_TRUE(readUprightCovering(cut, {1200, 1200}).isNull());
}

} // namespace
