#include "crop/crop_page.h"
#include "support/encoded_image.h"
#include "support/fake_backend/wait_until.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <utility>

#include <gtest/gtest.h>

// Reaches the frame a crop starts with.
class CropPageTestAccess {
public:
    static QRectF initCropRect(QSize picture, std::optional<double> aspectRatio)
    {
        return CropPage::_initCropRect(picture, aspectRatio);
    }
};

namespace {

QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 40 % 256, y * 70 % 256, 128));
    return image;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A drag with the left button through the page's window along the points (in the page's coordinates).
void dragThroughWindow(QWidget *page, const QList<QPointF> &points)
{
    QWidget *top = page->window();
    QWindow *window = top->windowHandle();
    const auto at = [&](QPointF point) { return page->mapTo(top, point.toPoint()); };
    QTest::mousePress(window, Qt::LeftButton, {}, at(points.first()));
    QCoreApplication::processEvents();
    for (qsizetype i = 1; i < points.size(); ++i) {
        QTest::mouseMove(window, at(points.at(i)));
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(points.last()));
    QCoreApplication::processEvents();
}

enum class Decoded { awaited, notYet };

// A window with the page open in its bottom sheet; the answer is kept.
// Unless told otherwise, it waits for the picture to be decoded.
struct SheetHarness {
    SheetHarness(QByteArray bytes, CropConfig config, Decoded decoded = Decoded::awaited)
    {
        window.resize(400, 800);
        window.show();
        result = testing_support::start(CropPage::open(&window, std::move(bytes), std::move(config)));
        page = window.findChild<CropPage *>();
        if (decoded == Decoded::awaited) {
            EXPECT_TRUE(testing_support::waitUntil([this] { return page && !page->isLoading(); }));
            // The decoded picture's frame is laid out over the next turns (the page grows, then its sheet):
            // measure only once it holds still.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
            QRectF area;
            EXPECT_TRUE(testing_support::waitUntil([this, &area] {
                const QRectF now = page->cropArea();
                return std::exchange(area, now) == now && !now.isEmpty();
            }));
        }
    }

    QWidget window;
    std::shared_ptr<testing_support::Started<std::optional<QByteArray>>> result;
    CropPage *page = nullptr;
};

} // namespace

TEST(CropPage, FrameStartsCentredAtEightyPercentInTheRatio)
{
    struct Case {
        QSize picture;
        std::optional<double> ratio;
        QRectF frame;
        const char *info;
    };
    for (const Case &c : {Case{{1000, 800}, 1.0, {180, 80, 640, 640}, "640x640 (1.00)"},
                          Case{{4000, 3000}, 16.0 / 9.0, {400, 600, 3200, 1800}, "3200x1800 (1.78)"},
                          Case{{600, 1200}, 16.0 / 9.0, {60, 465, 480, 270}, "480x270 (1.78)"},
                          Case{{1000, 800}, std::nullopt, {100, 80, 800, 640}, "800x640"}}) {
        const QRectF frame = CropPageTestAccess::initCropRect(c.picture, c.ratio);
        EXPECT_EQ(frame, c.frame) << c.info;
        EXPECT_EQ(CropPage::cropInfoText(frame, c.ratio), QString::fromLatin1(c.info));
    }
}

// The output is one pixel per picture pixel; the part of the frame off the picture is transparent.
TEST(CropPage, CropKeepsThePicturesPixelsAndLeavesTheOutsideTransparent)
{
    const QImage picture = pattern(6, 4);
    const std::optional<QImage> out = CropPage::cropImage(picture, QRectF(3, 1, 4, 2));
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->size(), QSize(4, 2));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            const QRgb expected = x + 3 < 6 ? picture.pixel(x + 3, y + 1) : qRgba(0, 0, 0, 0);
            EXPECT_EQ(out->convertToFormat(QImage::Format_ARGB32).pixel(x, y), expected) << x << "," << y;
        }
    }
    EXPECT_FALSE(CropPage::cropImage(picture, QRectF(0, 0, 0.5, 3)).has_value());
}

// A drag that begins outside the frame moves it with the pointer whatever
// the display scale; one that begins inside leaves it; "确定" answers the
// PNG of the frame.
// A spinner shows while the picture is decoded aside (a large one, so that the
// decoding outlasts the first look); then the frame and the crop work on the
// picture as it shows, upright.
TEST(CropPage, APhotoStoredOnItsSideIsCroppedUpright)
{
    SheetHarness harness(testing_support::orientedJpeg(testing_support::redLeftBlueRight({3000, 1000}), 6),
                         CropConfig{std::nullopt}, Decoded::notYet);
    ASSERT_NE(harness.page, nullptr);
    EXPECT_TRUE(harness.page->isLoading());
    EXPECT_NE(harness.page->findChild<QWidget *>(QStringLiteral("cropPageLoading")), nullptr);
    EXPECT_EQ(harness.page->findChild<QPushButton *>(QStringLiteral("cropConfirmButton")), nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !harness.page->isLoading(); }));
    EXPECT_EQ(harness.page->findChild<QWidget *>(QStringLiteral("cropPageLoading")), nullptr);
    EXPECT_EQ(harness.page->cropRect(), QRectF(100, 300, 800, 2400)) << "80% of 1000x3000";
    harness.page->findChild<QPushButton *>(QStringLiteral("cropConfirmButton"))->click();
    ASSERT_TRUE(testing_support::waitDone(harness.result));
    const std::optional<QByteArray> bytes = harness.result->result();
    ASSERT_TRUE(bytes.has_value());
    const QImage out = QImage::fromData(*bytes, "PNG");
    ASSERT_EQ(out.size(), QSize(800, 2400));
    EXPECT_GT(qRed(out.pixel(400, 50)), 200) << "the stored left edge is the top";
    EXPECT_GT(qBlue(out.pixel(400, 2350)), 200);
}

TEST(CropPage, DragsMoveTheFrameAndConfirmAnswersThePng)
{
    SheetHarness harness(png(pattern(1000, 800)), CropConfig{1.0});
    ASSERT_NE(harness.page, nullptr);
    CropPage *page = harness.page;
    const QRectF area = page->cropArea();
    ASSERT_FALSE(area.isEmpty());
    const CropPage::DisplayFit fit = CropPage::displayFit(area.size(), QSize(1000, 800));
    const QRectF start = page->cropRect();
    const QPointF inside = area.topLeft() + fit.frame(start).center();
    const QPointF outside = area.topLeft() + fit.picture.topLeft() + QPointF(2, 2);

    dragThroughWindow(page, {inside, inside + QPointF(30, 30)});
    EXPECT_EQ(page->cropRect(), start);

    dragThroughWindow(page, {outside, outside + QPointF(10, 0), outside + QPointF(20, -5)});
    const QPointF moved = fit.frame(page->cropRect()).topLeft() - fit.frame(start).topLeft();
    EXPECT_NEAR(moved.x(), 20, 1e-9);
    EXPECT_NEAR(moved.y(), -5, 1e-9);

    harness.page->findChild<QPushButton *>(QStringLiteral("cropConfirmButton"))->click();
    ASSERT_TRUE(testing_support::waitDone(harness.result));
    const std::optional<QByteArray> bytes = harness.result->result();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(QImage::fromData(*bytes, "PNG").size(), QSize(640, 640));
}

TEST(CropPage, CancelAnswersNothingAndAnUnreadablePictureShowsTheError)
{
    {
        SheetHarness harness(png(pattern(100, 100)), CropConfig{});
        ASSERT_NE(harness.page, nullptr);
        harness.page->findChild<QPushButton *>(QStringLiteral("cropCancelButton"))->click();
        ASSERT_TRUE(testing_support::waitDone(harness.result));
        EXPECT_FALSE(harness.result->result().has_value());
    }
    CropPage page(QByteArray("not a picture"), CropConfig{});
    ASSERT_TRUE(testing_support::waitUntil([&] { return !page.isLoading(); }));
    ASSERT_TRUE(page.error().has_value());
    auto *text = page.findChild<QLabel *>(QStringLiteral("cropPageError"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("图片加载失败: ") + *page.error());
    EXPECT_FALSE(page.error()->isEmpty());
}
