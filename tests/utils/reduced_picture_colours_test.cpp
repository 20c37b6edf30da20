/*
 * Sends palette pictures through both reducers, the chat fit and the upload compressor, and checks
 * that the colour survives. Such pixels are indexes into a table, so a reducer has to look up
 * colours before it blends neighbours or changes format.
 */
#include "support/await_task.h"
#include "support/encoded_image.h"
#include "utils/image_compressor.h"
#include "utils/picture_fit.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

bool nearlyOrange(const QColor &seen)
{
    const auto close = [](int a, int b) { return qAbs(a - b) <= 8; }; // JPEG's rounding
    return close(seen.red(), 255) && close(seen.green(), 140) && close(seen.blue(), 0);
}

// An orange drawing stored with a colour table, too large for a chat message or an upload,
// arrives reduced and still orange.
TEST(ReducedPictureColours, PicturesStoredWithAColourTableArriveInTheirColours)
{
    // Covers one-bit and eight-bit indexes, which Qt stores differently.
    for (const QImage::Format format : {QImage::Format_Mono, QImage::Format_Indexed8}) {
        const QByteArray png = testing_support::palettePng({2000, 1500}, format, QColor(255, 140, 0));
        const struct {
            const char *reducer;
            QByteArray bytes;
        } results[] = {
            {"chat picture",
             testing_support::await(fitPicture({png, QStringLiteral("drawing.png")}, {1200, 1200}, 85)).bytes},
            {"upload", testing_support::await(ImageCompressor::compressImage(png))},
        };
        for (const auto &result : results) {
            const QImage out = QImage::fromData(result.bytes);
            ASSERT_FALSE(out.isNull()) << result.reducer;
            // Guards the colour check: a picture returned at its full 2000 pixels would still be
            // orange without having gone through any scaling.
            ASSERT_LT(out.width(), 2000) << result.reducer << ": reduced";
            // The centre lies far from the edges, where scaling could mix in other values.
            const QColor centre = out.pixelColor(out.width() / 2, out.height() / 2);
            EXPECT_TRUE(nearlyOrange(centre))
                << result.reducer << ", format " << format << ": " << centre.name().toStdString();
        }
    }
}

} // namespace
