/*
 * Opens the convention event screens against a fake backend filled with demo data and saves a
 * picture of each one in both themes and at two window sizes. The fixture installs the demo data
 * before the test and puts the light look back after it. The test sets a token, then for each
 * theme and size builds the pages one after another, waits until a page's body reports the kind it
 * should have once loaded, and only then takes the picture. Some layout checks ride along, on the
 * 16 pixel left edge and on the background beside a title.
 */
#include "screens/comic/comic_detail_page.h"
#include "screens/comic/comic_event_list_body.h"
#include "screens/comic/comic_my_events_page.h"
#include "screens/comic/comic_timeline_page.h"
#include "screens/comic/comic_upload_page.h"

#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/ui/forms/image_picker.h"
#include "screens/search/search_tab_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/demo_data.h"
#include "support/fake_backend/wait_until.h"
#include "support/image_view_wait.h"
#include "support/scoped_env.h"
#include "support/screenshot.h"
#include "support/test_image_cache.h"

#include <QLabel>
#include <QTabBar>

using testing_support::waitUntil;

namespace {

// The convention event screens over the demo world, light and dark, narrow
// and wide, written below the screenshot folder for a look by eye.
class ComicScreenshots : public SearchTabFixture {
protected:
    void SetUp() override { DemoData::install(backend); }
    void TearDown() override
    {
        // The theme is set through static calls and outlives the fixture. The test ends in dark
        // mode, so without this the next test in the same process would start dark.
        AppColors::syncThemeMode(ThemeMode::Light);
        installAppLook();
    }

    void shoot(QWidget &widget, const QString &name, bool dark, QSize size)
    {
        widget.resize(size);
        widget.show();
        settle();
        // A picture that never arrives is reported, but the screenshot is still written for a
        // look. The second settle lets the layout take in the pictures that did arrive.
        EXPECT_TRUE(testing_support::picturesSettled(widget)) << name.toStdString();
        settle();
        EXPECT_FALSE(testing_support::saveScreenshot(widget,
                                                     QStringLiteral("comic/%1_%2x%3_%4.png")
                                                         .arg(name)
                                                         .arg(size.width())
                                                         .arg(size.height())
                                                         .arg(dark ? "dark" : "light"),
                                                     size)
                         .isEmpty());
    }

    // Where a tag chip starts within the card or the page's content.
    static int leftOf(QWidget *chip, QWidget *within) { return chip ? chip->mapTo(within, QPoint(0, 0)).x() : -1; }

    // The backend belongs to the base fixture, so it is already running when this initializer asks
    // for its address.
    testing_support::ScopedEnv base{"KARVO_API_BASE_URL", backend.baseUrl().toUtf8()};
    testing_support::TestImageCache images;
};

TEST_F(ComicScreenshots, TimelineDetailPublishingAndMyEvents)
{
    ApiClient::setToken(QStringLiteral("demo-token"));
    for (const bool dark : {false, true}) {
        AppColors::syncThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
        installAppLook();
        // Two themes by two sizes by four pages make sixteen pictures in a full run.
        for (const QSize size : {QSize(400, 800), QSize(1200, 800)}) {
            ComicTimelinePage timeline(layer, nullptr);
            timeline.resize(size);
            timeline.show();
            ASSERT_TRUE(waitUntil([&] { return timeline.listBody()->bodyKind() == QLatin1String("list"); }));
            shoot(timeline, QStringLiteral("timeline"), dark, size);
            ComicEventCard *card = timeline.listBody()->cardAt(0);
            ASSERT_NE(card, nullptr);
            // leftOf answers -1 for a chip that was not found, so a missing tag fails this check
            // instead of crashing it.
            EXPECT_EQ(leftOf(card->findChild<QLabel *>(QStringLiteral("comicTag")), card), 16);

            QWidget host;
            auto *column = new QVBoxLayout(&host);
            column->setContentsMargins(0, 0, 0, 0);
            container.attachTo(&host);
            auto *detail = new ComicDetailPage(401, layer, nullptr);
            column->addWidget(detail);
            host.resize(size);
            host.show();
            ASSERT_TRUE(waitUntil([&] { return detail->bodyKind() == QLatin1String("event"); }));
            shoot(host, QStringLiteral("detail"), dark, size);
            QWidget *content = detail->content();
            EXPECT_EQ(leftOf(content->findChild<QLabel *>(QStringLiteral("comicTag")), content), 16);
            // Right of the title, in the row's side inset, only the page's background shows.
            QWidget *title = content->findChild<QWidget *>(QStringLiteral("comicName"));
            // The point lies 8 pixels in from the right edge, the middle of the 16 pixel inset: in
            // content 400 wide that is x = 392. It is mapped to the host because the host is what
            // gets grabbed below.
            const QPoint besideTitle =
                content->mapTo(&host, QPoint(content->width() - 8, title->mapTo(content, title->rect().center()).y()));
            EXPECT_EQ(host.grab().toImage().pixelColor(besideTitle), AppColors::background());

            ComicUploadPage upload(402, ImagePicker::fileDialog());
            upload.resize(size);
            upload.show();
            ASSERT_TRUE(waitUntil([&] { return upload.bodyKind() == QLatin1String("form"); }));
            shoot(upload, QStringLiteral("edit"), dark, size);

            ComicMyEventsPage mine;
            mine.resize(size);
            mine.show();
            // The followed list is the one waited for and photographed, so its tab has to be in
            // front first.
            mine.tabBar()->setCurrentIndex(1);
            ComicEventListBody *followed = mine.listBody(ComicMyEventsPage::FetchMode::myFollowed);
            ASSERT_TRUE(waitUntil([&] { return followed->bodyKind() == QLatin1String("list"); }));
            shoot(mine, QStringLiteral("my_events"), dark, size);
        }
    }
}

} // namespace
