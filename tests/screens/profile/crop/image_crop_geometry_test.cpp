/*
 * Exercises the arithmetic behind the crop frame without opening a window, from clamping a number
 * up to cutting pixels out of a picture. Box results go through expectBox, against a window of 400
 * x 800. The tests that check output sizes and pixels mostly choose a picture and window that fit
 * one to one, so box sizes can be read as picture pixels. No state passes from one test to the
 * next.
 */
#include "screens/profile/crop/image_crop_geometry.h"
#include "utils/checked_clamp.h"

#include <QLineF>

#include <gtest/gtest.h>

using namespace ImageCropGeometry;

namespace {

const QSizeF screen(400, 800);

// Compares the four numbers one by one with a tolerance, because sizes taken from a ratio, such as
// 1600 / 9, have no exact double value.
void expectBox(const CropBox &box, QRectF expected)
{
    EXPECT_NEAR(box.origin.x(), expected.x(), 1e-9);
    EXPECT_NEAR(box.origin.y(), expected.y(), 1e-9);
    EXPECT_NEAR(box.size.width(), expected.width(), 1e-9);
    EXPECT_NEAR(box.size.height(), expected.height(), 1e-9);
}

// A picture whose every pixel differs from its neighbours.
QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // In the 8 x 4 size used below no channel wraps at 256: red ends at 7 * 30 = 210 and green at
    // 3 * 60 = 180. Red therefore tells the column and green the row a misplaced pixel came from.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 30 % 256, y * 60 % 256, (x + y) * 15 % 256));
    return image;
}

} // namespace

TEST(CheckedClamp, TheLowerBoundWinsWhenTheBoundsCross)
{
    EXPECT_EQ(checkedClamp(5.0, 0.0, 10.0), 5.0);
    EXPECT_EQ(checkedClamp(-3.0, 0.0, 10.0), 0.0);
    EXPECT_EQ(checkedClamp(12.0, 0.0, 10.0), 10.0);
    // Here the range runs from 10 down to 3, which std::clamp does not allow. A value between the
    // bounds and one below them both give 10.
    EXPECT_EQ(checkedClamp(5.0, 10.0, 3.0), 10.0);
    EXPECT_EQ(checkedClamp(1.0, 10.0, 3.0), 10.0);
}

// A pointer closer than 36 to a corner grabs it; within reach of two, the
// first in the order top-left, top-right, bottom-left, bottom-right wins.
TEST(ImageCropGeometry, HitTestAndInsideTest)
{
    const CropBox box{{100, 300}, {200, 56}};
    struct Case {
        QPointF point;
        int corner;
    };
    // The box ends at x 300 and y 356, so (100, 328) lies 28 from both left corners and (300, 328)
    // 28 from both right ones, and the upper corner wins. (300, 376) is outside the box yet still
    // grabs corner 4, 20 away.
    for (const Case &c : {Case{{100 + 35.9, 300}, 1}, Case{{100 + 36, 300}, 0}, Case{{100, 328}, 1},
                          Case{{300, 328}, 2}, Case{{300, 356 + 20}, 4}, Case{{200, 328}, 0}})
        EXPECT_EQ(hitCorner(box, c.point), c.corner) << c.point.x() << "," << c.point.y();

    EXPECT_TRUE(isInsideCropBox(CropShape::rectangle, box, {100, 300}));
    EXPECT_FALSE(isInsideCropBox(CropShape::rectangle, box, {300, 320}));
    EXPECT_FALSE(isInsideCropBox(CropShape::rectangle, box, {150, 356}));
    const CropBox square{{100, 100}, {200, 200}};
    // The circle has its centre at (200, 200) and radius 100, so a point exactly on the rim counts
    // as inside, while (110, 110) is about 127 away and falls outside.
    EXPECT_TRUE(isInsideCropBox(CropShape::circle, square, {200, 300}));
    EXPECT_FALSE(isInsideCropBox(CropShape::circle, square, {110, 110}));
}

TEST(ImageCropGeometry, FirstBoxAndFittedPicture)
{
    expectBox(initialCropBox(CropShape::circle, std::nullopt, screen), {50, 250, 300, 300});
    // A rectangle leaves 30 at each side, so it is 340 wide; at 16:9 its height is 340 * 9 / 16 =
    // 191.25, half of which lies above the middle line at 400.
    expectBox(initialCropBox(CropShape::rectangle, 16.0 / 9.0, screen), {30, 400 - 95.625, 340, 191.25});
    expectBox(initialCropBox(CropShape::rectangle, 1.0, screen), {30, 230, 340, 340});
    // Both pictures shrink by 0.4, the smaller of their two fits: width decides for the first,
    // height for the second, and the spare room is split evenly.
    EXPECT_EQ(imageDisplayRect({1000, 500}, screen), QRectF(0, 300, 400, 200));
    EXPECT_EQ(imageDisplayRect({500, 2000}, screen), QRectF(100, 0, 200, 800));
}

// A pinch keeps the picture point under the fingers in place and the scale within 0.5 to 4.
TEST(ImageCropGeometry, PinchAndPanOfThePicture)
{
    const ImageTransform start{{10, 20}, 1.0};
    const QPointF focal(200, 300);
    const ImageTransform zoomed = transformImage(start, focal, focal, 2.0);
    EXPECT_EQ(zoomed.scale, 2.0);
    // The picture point is found with the old transform and mapped back with the new one; landing
    // on the focal point again shows that the offset was adjusted along with the scale.
    const QPointF underFingers = start.toLayer(focal);
    EXPECT_LT(QLineF(zoomed.toScreen(underFingers), focal).length(), 1e-9);
    EXPECT_EQ(transformImage(start, focal, focal, 10).scale, 4.0);
    EXPECT_EQ(transformImage(start, focal, focal, 0.1).scale, 0.5);
    const ImageTransform panned = transformImage(start, focal, focal + QPointF(30, -40), 1.0);
    EXPECT_EQ(panned.offset, QPointF(40, -20));
}

TEST(ImageCropGeometry, MovingTheBoxStopsAtEveryEdge)
{
    // A box of 200 x 100 may start at x 0 to 200 and y 0 to 700 in this window; past that its
    // position is cut and its size stays.
    const CropBox box{{100, 100}, {200, 100}};
    expectBox(moveCrop(box, {-500, 0}, screen), {0, 100, 200, 100});
    expectBox(moveCrop(box, {500, 0}, screen), {200, 100, 200, 100});
    expectBox(moveCrop(box, {0, -500}, screen), {100, 0, 200, 100});
    expectBox(moveCrop(box, {0, 5000}, screen), {100, 700, 200, 100});
    // A box taller than the window stays at the top instead of flying off.
    expectBox(moveCrop(CropBox{{0, -50}, {300, 900}}, {0, 30}, screen), {0, 0, 300, 900});
}

TEST(ImageCropGeometry, ResizeRulesPerCornerAndShape)
{
    // The box spans x 100 to 300 and y 200 to 350. Corner 1 therefore has its anchor at (300,
    // 350), and with the least side of 100 it can get no further than (200, 250).
    const CropBox box{{100, 200}, {200, 150}};
    struct Case {
        const char *name;
        CropShape shape;
        std::optional<double> ratio;
        CropBox start;
        int corner;
        QPointF delta;
        QRectF expected;
    };
    // A circle dragged by corner 1 grows by 20 but shifts by 10, so its centre stays at (200,
    // 400). With a ratio, corner 4 moved by (80, 10) takes the width, 240, and derives the height,
    // 135. The window outranks the ratio: at y 700 a width of 260 asks for 146.25 but gets the 100
    // that are left.
    const Case cases[] = {
        {"free corner 4 never below 100",
         CropShape::rectangle,
         std::nullopt,
         box,
         4,
         {-500, -500},
         {100, 200, 100, 100}},
        {"free corner 4 stops at the window",
         CropShape::rectangle,
         std::nullopt,
         box,
         4,
         {500, 900},
         {100, 200, 300, 600}},
        {"free corner 1 keeps the bottom right",
         CropShape::rectangle,
         std::nullopt,
         box,
         1,
         {-40, 30},
         {60, 230, 240, 120}},
        {"free corner 1 keeps 100 from the anchor",
         CropShape::rectangle,
         std::nullopt,
         box,
         1,
         {500, 500},
         {200, 250, 100, 100}},
        {"free corner 2", CropShape::rectangle, std::nullopt, box, 2, {20, -20}, {100, 180, 220, 170}},
        {"free corner 3", CropShape::rectangle, std::nullopt, box, 3, {-20, 20}, {80, 200, 220, 170}},
        {"circle corner 1 keeps its centre",
         CropShape::circle,
         std::nullopt,
         CropBox{{100, 300}, {200, 200}},
         1,
         {-20, -20},
         {90, 290, 220, 220}},
        {"circle never exceeds the window's smaller side",
         CropShape::circle,
         std::nullopt,
         CropBox{{100, 300}, {200, 200}},
         4,
         {900, 900},
         {100, 300, 400, 400}},
        {"circle corner 2 keeps its left edge",
         CropShape::circle,
         std::nullopt,
         CropBox{{100, 300}, {200, 200}},
         2,
         {40, -40},
         {100, 280, 240, 240}},
        {"16:9 corner 3 keeps the right edge and the ratio",
         CropShape::rectangle,
         16.0 / 9.0,
         CropBox{{100, 300}, {160, 90}},
         3,
         {-80, 0},
         {20, 300, 240, 135}},
        {"16:9 corner 3 is cut at the bottom",
         CropShape::rectangle,
         16.0 / 9.0,
         CropBox{{100, 700}, {160, 90}},
         3,
         {-100, 0},
         {0, 700, 260, 100}},
        {"16:9 corner 4 driven by the larger change",
         CropShape::rectangle,
         16.0 / 9.0,
         CropBox{{0, 0}, {160, 90}},
         4,
         {80, 10},
         {0, 0, 240, 135}},
        {"16:9 corner 1 anchored at the bottom right",
         CropShape::rectangle,
         16.0 / 9.0,
         CropBox{{100, 300}, {160, 90}},
         1,
         {-160, -10},
         {260 - 1600.0 / 9, 290, 1600.0 / 9, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectBox(resizeCrop(c.shape, c.ratio, c.start, c.corner, c.delta, screen), c.expected);
    }
}

// With the picture filling the window one screen pixel is one picture pixel,
// so the box gives the source size directly.
TEST(ImageCropGeometry, OutputSizes)
{
    const QImage wide(4000, 2000, QImage::Format_RGB32);
    const QSizeF wideScreen(4000, 2000);
    const ImageTransform identity;
    struct Case {
        CropShape shape;
        CropBox box;
        QSize output;
    };
    // The longer side of a rectangle is held to 1600, and a circle's side is kept within 200 to
    // 1200. For 800.7 x 400 the width drops to 800 and the height, 800 * 400 / 800.7 = 399.65, is
    // cut to 399 rather than rounded.
    for (const Case &c : {Case{CropShape::rectangle, {{0, 0}, {2000, 1000}}, {1600, 800}},
                          Case{CropShape::rectangle, {{100, 100}, {800.7, 400}}, {800, 399}},
                          Case{CropShape::circle, {{100, 100}, {150, 150}}, {200, 200}},
                          Case{CropShape::circle, {{0, 0}, {2000, 2000}}, {1200, 1200}}}) {
        const std::optional<QImage> out = cropImage(c.shape, wide, identity, c.box, wideScreen);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->size(), c.output);
    }
    const std::optional<QByteArray> png =
        cropPng(CropShape::rectangle, wide, identity, {{0, 0}, {2000, 1000}}, wideScreen);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(QImage::fromData(*png, "PNG").size(), QSize(1600, 800));
}

// A box that covers none of the picture gives nothing; one half over the
// edge gives the part of the picture under its sample points.
TEST(ImageCropGeometry, BoxOffThePictureGivesNothing)
{
    const QImage picture(400, 200, QImage::Format_RGB32); // fitted at y 300..500 in a 400 x 800 window
    EXPECT_FALSE(cropPng(CropShape::rectangle, picture, {}, {{50, 0}, {300, 200}}, screen).has_value());
    EXPECT_FALSE(cropPng(CropShape::circle, picture, {{0, 0}, 0.5}, {{300, 600}, {100, 100}}, screen).has_value());
    // The box covers y 400 to 600 but the picture ends at 500, so 100 of the 200 rows remain and
    // the output shrinks instead of being padded.
    const std::optional<QImage> half = cropImage(CropShape::rectangle, picture, {}, {{0, 400}, {400, 200}}, screen);
    ASSERT_TRUE(half.has_value());
    EXPECT_EQ(half->size(), QSize(400, 100));
}

TEST(ImageCropGeometry, CircleCropIsTransparentOutsideTheCircle)
{
    QImage red(400, 400, QImage::Format_RGB32);
    red.fill(Qt::red);
    const std::optional<QImage> out = cropImage(CropShape::circle, red, {}, {{100, 100}, {300, 300}}, QSizeF(400, 400));
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->size(), QSize(300, 300));
    // The circle has radius 150 around (150, 150). The point (40, 40) lies about 155.6 from its
    // centre, just outside, which a check of the four corners alone would not show.
    for (const QPoint corner : {QPoint(0, 0), QPoint(299, 0), QPoint(0, 299), QPoint(299, 299), QPoint(40, 40)})
        EXPECT_EQ(qAlpha(out->pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(out->pixelColor(150, 150).toRgb(), QColor(Qt::red));
    EXPECT_EQ(out->pixelColor(150, 2).alpha(), 255);
}

// At one output pixel per picture pixel the crop is the picture's own pixels.
TEST(ImageCropGeometry, RectangleCropMatchesTheExpectedPixels)
{
    const QImage picture = pattern(8, 4);
    const std::optional<QByteArray> png = cropPng(CropShape::rectangle, picture, {}, {{2, 1}, {4, 2}}, QSizeF(8, 4));
    ASSERT_TRUE(png.has_value());
    const QImage out = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_ARGB32);
    QImage expected(4, 2, QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            expected.setPixel(x, y, qRgb((x + 2) * 30 % 256, (y + 1) * 60 % 256, (x + y + 3) * 15 % 256));
    ASSERT_EQ(out.size(), expected.size());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(out.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
}
