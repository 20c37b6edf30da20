/*
 * Runs the crop screen inside a real navigator and checks its gestures, its buttons and what it
 * answers to the code that opened it. CropHarness pushes a root page, opens the screen on top and
 * keeps the pending answer in result, by default waiting until the picture is decoded. Tests then
 * send gesture steps or window input and wait on result. A gesture runs as start, updates, end,
 * because the start chooses the mode and the end resets it.
 */
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/navigation/navigator.h"
#include "screens/profile/crop/image_crop_screen.h"
#include "support/encoded_image.h"
#include "support/fake_backend/wait_until.h"
#include "support/window_input.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using Mode = ImageCropScreen::_InteractionMode;

// Reaches the screen's gesture steps, a pinch among them, which the mouse alone cannot make.
class ImageCropScreenTestAccess {
public:
    static void onScaleStart(ImageCropScreen &screen, QPointF focal, int pointers = 1)
    {
        screen._onScaleStart(focal, pointers);
    }
    static void onScaleUpdate(ImageCropScreen &screen, QPointF focal, double scale = 1.0, int pointers = 1)
    {
        screen._onScaleUpdate(focal, scale, pointers);
    }
    static void onScaleEnd(ImageCropScreen &screen) { screen._onScaleEnd(); }
};

namespace {

QByteArray pngOf(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(0x44, 0x88, 0xCC));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// With notYet the constructor returns without waiting for the picture, so a test can look at the
// screen while it is still loading.
enum class Decoded { awaited, notYet };

// A navigator whose first page opens the crop screen and keeps what it
// answered; unless told otherwise, it waits for the picture to be decoded.
struct CropHarness {
    CropHarness(QByteArray bytes, CropShape shape, std::optional<double> ratio = std::nullopt,
                Decoded decoded = Decoded::awaited)
    {
        navigator.resize(400, 800);
        navigator.push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/")}, [this] { return root; }));
        navigator.show();
        navigator.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&navigator));
        // Starts the task without waiting for it, as it finishes when the screen is left; the
        // answer is read from result later.
        result = testing_support::start(ImageCropScreen::open(root, std::move(bytes), shape, ratio));
        // Null when the page on top is not a crop screen; the wait below then times out instead of
        // reading through it.
        screen = qobject_cast<ImageCropScreen *>(navigator.currentPage());
        if (decoded == Decoded::awaited) {
            EXPECT_TRUE(testing_support::waitUntil([this] { return screen && !screen->isLoading(); }));
        }
    }

    ProgressRing *ring() const { return screen->findChild<ProgressRing *>(QStringLiteral("cropLoadingRing")); }

    // The route factory returns nothing because pages are pushed ready made here, not by name.
    Navigator navigator{[](const RouteSettings &) { return std::unique_ptr<PageRoute>(); }};
    QWidget *root = new QWidget;
    std::shared_ptr<testing_support::Started<std::optional<QByteArray>>> result;
    // Not owned: the page is deleted once it is left, so this pointer must not be used after the
    // answer has come.
    ImageCropScreen *screen = nullptr;
};

} // namespace

// A press on a corner resizes, inside the box moves it, outside pans the
// picture; a gesture with two pointers always moves the picture.
TEST(ImageCropScreen, PressesPickWhatTheGestureDoes)
{
    CropHarness harness(pngOf({800, 600}), CropShape::rectangle, 16.0 / 9.0);
    ImageCropScreen *screen = harness.screen;
    ASSERT_NE(screen, nullptr);
    const QRectF box = screen->cropBox().rect();
    ASSERT_EQ(box, QRectF(30, 400 - 95.625, 340, 191.25));

    // The point lies inside the box too, but it is about 7 from corner 4, and a corner within
    // reach goes before moving the box.
    ImageCropScreenTestAccess::onScaleStart(*screen, box.bottomRight() + QPointF(-5, -5));
    EXPECT_EQ(screen->interactionMode(), Mode::resizeCrop);
    EXPECT_EQ(screen->activeCorner(), 4);
    ImageCropScreenTestAccess::onScaleEnd(*screen);
    ImageCropScreenTestAccess::onScaleStart(*screen, box.center());
    EXPECT_EQ(screen->interactionMode(), Mode::moveCrop);
    ImageCropScreenTestAccess::onScaleUpdate(*screen, box.center() + QPointF(0, 50));
    EXPECT_EQ(screen->cropBox().origin, box.topLeft() + QPointF(0, 50));
    ImageCropScreenTestAccess::onScaleEnd(*screen);
    // The box, now moved down by 50, starts near y 354, so y 20 is well outside it.
    ImageCropScreenTestAccess::onScaleStart(*screen, QPointF(200, 20));
    EXPECT_EQ(screen->interactionMode(), Mode::moveImage);
    ImageCropScreenTestAccess::onScaleEnd(*screen);
    // One pointer here would move the box; the second one is what turns the press into a picture
    // gesture.
    ImageCropScreenTestAccess::onScaleStart(*screen, box.center(), 2);
    EXPECT_EQ(screen->interactionMode(), Mode::moveImage);
    ImageCropScreenTestAccess::onScaleUpdate(*screen, box.center(), 2.0, 2);
    EXPECT_EQ(screen->imageTransform().scale, 2.0);
    ImageCropScreenTestAccess::onScaleEnd(*screen);
    EXPECT_EQ(screen->interactionMode(), Mode::none);

    QTest::mousePress(screen, Qt::LeftButton, {}, QPoint(200, 20));
    QTest::mouseMove(screen, QPoint(230, 40));
    QTest::mouseRelease(screen, Qt::LeftButton, {}, QPoint(230, 40));
    EXPECT_EQ(screen->interactionMode(), Mode::none);
}

// Confirm answers the PNG of the framed part; the close button answers nothing.
TEST(ImageCropScreen, ConfirmAnswersThePngAndCloseAnswersNothing)
{
    {
        CropHarness harness(pngOf({800, 800}), CropShape::circle);
        ASSERT_NE(harness.screen, nullptr);
        harness.screen->confirmButton()->click();
        ASSERT_TRUE(testing_support::waitDone(harness.result));
        const std::optional<QByteArray> bytes = harness.result->result();
        ASSERT_TRUE(bytes.has_value());
        const QImage avatar = QImage::fromData(*bytes, "PNG");
        // A circle is answered as its enclosing square with transparent corners, as PNG can carry
        // alpha.
        EXPECT_EQ(avatar.width(), avatar.height());
        EXPECT_EQ(qAlpha(avatar.pixel(0, 0)), 0);
    }
    {
        // A new harness is needed, as the first answer has already closed its screen.
        CropHarness harness(pngOf({800, 800}), CropShape::rectangle, 16.0 / 9.0);
        harness.screen->closeButton()->click();
        ASSERT_TRUE(testing_support::waitDone(harness.result));
        EXPECT_FALSE(harness.result->result().has_value());
    }
}

// The window shows the ring first, while the photo is decoded aside (a large
// one, so that the decoding outlasts the first look), then the photo upright:
// stored on its side with the tag of a phone held upright, its stored left
// (red) half is the top.
TEST(ImageCropScreen, ShowsTheRingWhileDecodingThenThePhotoUpright)
{
    // The tag 6 turns the stored 3000 x 1000 into 1000 x 3000, which fits the 400 x 800 window at
    // about 267 x 800. The points (200, 100) and (200, 700) read below therefore lie in its upper
    // and lower halves.
    CropHarness harness(testing_support::orientedJpeg(testing_support::redLeftBlueRight({3000, 1000}), 6),
                        CropShape::circle, std::nullopt, Decoded::notYet);
    ImageCropScreen *screen = harness.screen;
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isLoading());
    EXPECT_TRUE(harness.ring()->isVisible());
    EXPECT_FALSE(screen->confirmButton()->isVisible());
    EXPECT_FALSE(screen->closeButton()->isVisible());

    ASSERT_TRUE(testing_support::waitUntil([screen] { return !screen->isLoading(); }));
    EXPECT_FALSE(harness.ring()->isVisible());
    EXPECT_TRUE(screen->confirmButton()->isVisible());
    EXPECT_FALSE(screen->errorText().has_value());
    const QImage shown = screen->grab().toImage();
    const QRgb top = shown.pixel(200, 100);
    const QRgb bottom = shown.pixel(200, 700);
    // The limits ask which colour prevails and not for pure red or blue, so a darkened picture
    // outside the frame passes as well.
    EXPECT_GT(qRed(top), 60);
    EXPECT_LT(qBlue(top), 30);
    EXPECT_GT(qBlue(bottom), 60);
    EXPECT_LT(qRed(bottom), 30);
}

// Escape leaves the screen while its picture is still being decoded; the
// decode that ends afterwards finds the screen gone.
TEST(ImageCropScreen, LeavingWhileThePictureDecodesAnswersNothingAndCrashesNothing)
{
    QImage large(3000, 2000, QImage::Format_RGB32);
    large.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    large.save(&buffer, "JPG");
    CropHarness harness(bytes, CropShape::circle, std::nullopt, Decoded::notYet);
    // A guarded pointer, because the screen is deleted during the test and harness.screen would
    // then dangle.
    QPointer<ImageCropScreen> screen = harness.screen;
    ASSERT_TRUE(screen && screen->isLoading());

    screen->setFocus();
    testing_support::keyThroughWindow(screen, Qt::Key_Escape);
    ASSERT_TRUE(testing_support::waitDone(harness.result));
    EXPECT_FALSE(harness.result->result().has_value());
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen.isNull(); }));
    // Waits for the decoding thread to end, then lets the event loop deliver whatever it posted.
    // Without both steps the test could finish before the late result looks for the deleted
    // screen.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.navigator.currentPage(), harness.root);
}

TEST(ImageCropScreen, BytesThatAreNoPictureShowTheDecodersError)
{
    // A failed decode also ends loading, so the harness's wait succeeds here too.
    CropHarness harness(QByteArray("not a picture"), CropShape::circle);
    ASSERT_NE(harness.screen, nullptr);
    ASSERT_TRUE(harness.screen->errorText().has_value());
    EXPECT_TRUE(harness.screen->errorText()->startsWith(QStringLiteral("图片加载失败: ")));
    // More than the bare prefix must be there, so a reason is shown, whatever its wording.
    EXPECT_GT(harness.screen->errorText()->size(), QStringLiteral("图片加载失败: ").size());
    auto *shown = harness.screen->findChild<QLabel *>(QStringLiteral("cropErrorText"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->text(), *harness.screen->errorText());
    EXPECT_FALSE(harness.ring()->isVisible());
    EXPECT_FALSE(harness.screen->confirmButton()->isVisible());
    auto *back = harness.screen->findChild<QPushButton *>(QStringLiteral("cropBackButton"));
    ASSERT_NE(back, nullptr);
    back->click();
    ASSERT_TRUE(testing_support::waitDone(harness.result));
    EXPECT_FALSE(harness.result->result().has_value());
}
