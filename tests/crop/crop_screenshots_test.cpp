/*
 * Saves pictures of the two cropping views in light and dark, at a narrow and a wide size. The
 * expectations cover only that a view opens, finishes loading and gets its picture saved; how it
 * looks is left to the person viewing the files. Each run sets the theme first, then goes through
 * the crop screen in both shapes inside a navigator, and ends with the crop page over a plain
 * window.
 */
#include "app/app_look.h"
#include "config/theme_palette.h"
#include "crop/crop_page.h"
#include "platform/ui/navigation/navigator.h"
#include "screens/profile/crop/image_crop_screen.h"
#include "support/fake_backend/media_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/screenshot.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

struct Look {
    ThemeMode mode;
    QSize size;
};

class CropScreenshots : public ::testing::TestWithParam<Look> {};

// Both cropping views over a demo picture, for a look by eye: the crop
// screen as a circle and as a 16:9 rectangle, and the crop page in its sheet.
TEST_P(CropScreenshots, CropScreenAndCropPage)
{
    // The theme is set before any widget is built, so the views start out in the look being
    // pictured.
    AppColors::syncThemeMode(GetParam().mode);
    installAppLook();
    const QString look = GetParam().mode == ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark");
    const QString width = QString::number(GetParam().size.width());
    const QByteArray picture = FakeMedia::pictureFor(QStringLiteral("posts/crop-1.jpg"));

    for (const CropShape shape : {CropShape::circle, CropShape::rectangle}) {
        // The route factory answers null because this test pushes its first page itself and needs
        // no named routes.
        Navigator navigator([](const RouteSettings &) { return std::unique_ptr<PageRoute>(); });
        navigator.resize(GetParam().size);
        auto *root = new QWidget;
        navigator.push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/")}, [root] { return root; }));
        navigator.show();
        QCoreApplication::processEvents();
        // The circle is given no ratio, while the rectangle is held to 16:9.
        auto opened = testing_support::start(ImageCropScreen::open(
            root, picture, shape, shape == CropShape::circle ? std::nullopt : std::optional<double>(16.0 / 9.0)));
        // The cast gives null when some other page is on top, which stops the test before the
        // screen is used.
        auto *screen = qobject_cast<ImageCropScreen *>(navigator.currentPage());
        ASSERT_NE(screen, nullptr);
        // Without this wait the picture could show the loading state in place of the crop frame.
        ASSERT_TRUE(testing_support::waitUntil([screen] { return !screen->isLoading(); }));
        QCoreApplication::processEvents();
        const QString name = shape == CropShape::circle ? QStringLiteral("circle") : QStringLiteral("rectangle");
        EXPECT_FALSE(testing_support::saveScreenshot(navigator,
                                                     QStringLiteral("crop/screen_%1_%2_%3.png").arg(name, look, width))
                         .isEmpty());
        // Leaving without a crop also finishes the task from open(); waiting for it keeps it from
        // outliving this round's navigator and root page.
        navigator.pop();
        ASSERT_TRUE(testing_support::waitDone(opened));
    }

    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(GetParam().size);
    window.show();
    auto opened = testing_support::start(CropPage::open(&window, picture, CropConfig{16.0 / 9.0}));
    // The page is looked up afresh on each check, so it may also appear later than the call to
    // open().
    ASSERT_TRUE(testing_support::waitUntil([&] {
        const CropPage *page = window.findChild<CropPage *>();
        return page && !page->isLoading();
    }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(
        testing_support::saveScreenshot(window, QStringLiteral("crop/page_%1_%2.png").arg(look, width)).isEmpty());
}

// Both sizes are 800 high, so mode and width are enough to keep the file names apart, as in
// crop/page_dark_1200.png; a second height at the same width would overwrite files.
INSTANTIATE_TEST_SUITE_P(Looks, CropScreenshots,
                         ::testing::Values(Look{ThemeMode::Light, {400, 800}}, Look{ThemeMode::Dark, {400, 800}},
                                           Look{ThemeMode::Light, {1200, 800}}, Look{ThemeMode::Dark, {1200, 800}}));

} // namespace
