/*
 * Takes pictures of the search tab, the topic posts screen and the my-topics screen, in light and
 * dark, at 400x800 and 1200x800. Each test sets the theme, sizes a widget, waits until its content
 * has come from the fake backend and hands it to shoot(), which saves it. Nothing compares pixels:
 * a test fails when content never arrives or a picture is not saved.
 */
#include "screens/search/search_tab.h"

#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "screens/search/search_explore_view.h"
#include "screens/search/search_history_panel.h"
#include "screens/search/search_results_view.h"
#include "screens/search/search_suggestions.h"
#include "screens/search/search_tab_fixture.h"
#include "screens/topics/my_topics_screen.h"
#include "screens/topics/topic_search_results_screen.h"
#include "support/await_task.h"
#include "support/fake_backend/demo_data.h"
#include "support/fake_backend/wait_until.h"
#include "support/image_view_wait.h"
#include "support/scoped_env.h"
#include "support/screenshot.h"
#include "support/test_image_cache.h"
#include "widgets/header/karvo_header_search_bar.h"

#include <QLineEdit>
#include <QTabBar>

using testing_support::await;
using testing_support::waitUntil;

namespace {

// The discovery screens over the demo world, light and dark, narrow and wide,
// written below the screenshot folder for a look by eye.
class DiscoveryScreenshots : public SearchTabFixture {
protected:
    void SetUp() override { DemoData::install(backend); }
    void TearDown() override
    {
        // Both tests end their loops in dark, and the mode is static state that would carry over
        // into the next test of the process.
        AppColors::syncThemeMode(ThemeMode::Light);
        installAppLook();
    }

    // Saves one picture named after its state, size and theme: "explore" at 400x800 in light
    // becomes discovery/explore_400x800_light.png. The checks are EXPECTs, so one failed picture
    // does not stop the others.
    void shoot(QWidget &widget, const QString &name, bool dark, QSize size)
    {
        EXPECT_TRUE(testing_support::picturesSettled(widget)) << name.toStdString();
        settle();
        EXPECT_FALSE(testing_support::saveScreenshot(widget,
                                                     QStringLiteral("discovery/%1_%2x%3_%4.png")
                                                         .arg(name)
                                                         .arg(size.width())
                                                         .arg(size.height())
                                                         .arg(dark ? "dark" : "light"),
                                                     size)
                         .isEmpty());
    }

    testing_support::ScopedEnv base{"KARVO_API_BASE_URL", backend.baseUrl().toUtf8()};
    testing_support::TestImageCache images;
};

TEST_F(DiscoveryScreenshots, SearchTabAndTopicScreens)
{
    // One tab serves all four passes of six pictures, 24 in all, so each pass has to leave it in
    // the explore view at the top.
    open();
    for (const bool dark : {false, true}) {
        AppColors::syncThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
        installAppLook();
        for (const QSize size : {QSize(400, 800), QSize(1200, 800)}) {
            window.resize(size);
            ASSERT_TRUE(waitUntil([&] { return tab->exploreView()->kind() == QLatin1String("list"); }));
            // A list with a few rows may still lack sections, so the picture waits for at least
            // seven.
            ASSERT_TRUE(waitUntil([&] { return tab->exploreView()->rowKinds().size() > 6; }));
            shoot(window, QStringLiteral("explore"), dark, size);
            LazyListView *explore = tab->exploreView()->list();
            explore->setScrollOffset(explore->maxScrollOffset());
            settle();
            // Rows laid out near the end may change the list's height, so the end is read and
            // scrolled to again.
            explore->setScrollOffset(explore->maxScrollOffset());
            shoot(window, QStringLiteral("explore_end"), dark, size);
            explore->setScrollOffset(0);

            focusSearch(*tab);
            ASSERT_TRUE(waitUntil([&] { return tab->currentViewKey() == QLatin1String("history"); }));
            ASSERT_TRUE(waitUntil([&] { return !tab->history().isEmpty(); }));
            shoot(window, QStringLiteral("history"), dark, size);

            tab->searchBar()->field()->setText(QStringLiteral("漫展"));
            // The panel's wait runs on the manual clock, so it does not run out until the test
            // moves the time.
            clock.advance(SearchSuggestions::debounce);
            ASSERT_TRUE(waitUntil([&] { return tab->suggestions() && !tab->suggestions()->isLoading(); }));
            shoot(window, QStringLiteral("suggestions"), dark, size);

            await(doSearch(*tab, QStringLiteral("漫展")));
            shoot(window, QStringLiteral("results"), dark, size);
            tab->resultsView()->tabBar()->setCurrentIndex(SearchResultsView::eventsTab);
            shoot(window, QStringLiteral("results_events"), dark, size);
            // The next pass waits for the explore view first, so search mode must be left here.
            exitSearchMode(*tab);
        }
    }
}

TEST_F(DiscoveryScreenshots, TopicPostsAndMyTopics)
{
    for (const bool dark : {false, true}) {
        AppColors::syncThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
        installAppLook();
        for (const QSize size : {QSize(400, 800), QSize(1200, 800)}) {
            // Both screens are built anew in each pass and destroyed at its end, so nothing needs
            // resetting between the four passes.
            TopicSearchResultsScreen topic(QStringLiteral("漫展"));
            topic.resize(size);
            topic.show();
            ASSERT_TRUE(waitUntil([&] { return topic.bodyKind() == QLatin1String("list"); }));
            shoot(topic, QStringLiteral("topic"), dark, size);

            MyTopicsScreen mine;
            mine.resize(size);
            mine.show();
            ASSERT_TRUE(waitUntil([&] { return mine.bodyKind(MyTopicsScreen::followedTab) == QLatin1String("list"); }));
            shoot(mine, QStringLiteral("my_topics"), dark, size);
        }
    }
}

} // namespace
