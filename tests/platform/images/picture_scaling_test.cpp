#include "platform/images/picture_scaling.h"
#include "support/encoded_image.h"

#include <QBuffer>
#include <QImageReader>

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

} // namespace
