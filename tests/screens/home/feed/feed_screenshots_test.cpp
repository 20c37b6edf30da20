#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "providers/feed/feed_notifier.h"
#include "screens/home/authenticated_shell.h"
#include "screens/home/home_screen.h"
#include "screens/home/session_fixture.h"
#include "screens/home/shell_route_observer.h"
#include "screens/post/post_detail_screen.h"
#include "services/api/api_client.h"
#include "services/cache/data_layer.h"
#include "support/fake_backend/demo_data.h"
#include "support/fake_backend/fake_backend.h"
#include "support/image_view_wait.h"
#include "support/scoped_env.h"
#include "support/screenshot.h"
#include "support/test_image_cache.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

struct Look {
    ThemeMode mode;
    QSize size;
};

class FeedScreenshots : public ::testing::TestWithParam<Look> {};

// The home feed over the demo world, then a post with pictures and a quote
// thread opened from it, in one look and size, for a look by eye.
TEST_P(FeedScreenshots, FeedAndPostDetail)
{
    FakeBackend backend;
    ASSERT_NE(backend.start(), 0);
    DemoData::install(backend);
    testing_support::ScopedEnv base("KARVO_API_BASE_URL", backend.baseUrl().toUtf8());
    ApiClient::resetForTesting(backend.baseUrl());
    ApiClient::setToken(QStringLiteral("demo"));
    testing_support::TestImageCache images;
    AppColors::syncThemeMode(GetParam().mode);
    installAppLook();
    ManualClock clock;
    DataLayer dataLayer(clock);
    std::vector<ProviderOverride> overrides = session::overrides();
    overrides.push_back(
        feedProvider.overrideWith([&dataLayer](Ref &) { return std::make_unique<FeedNotifier>(dataLayer); }));
    ProviderContainer container(overrides);
    ShellRouteObserver routes;
    User demo = session::user(1, QStringLiteral("demo"), QStringLiteral("演示用户"));
    demo.avatarUrl = QStringLiteral("/storage/avatars/1.png");
    session::signIn(container, demo);
    auto *navigator = new Navigator([&container, &dataLayer](const RouteSettings &settings) {
        return std::make_unique<PageRoute>(
            settings, [&container, &dataLayer] { return new HomeScreen(container, dataLayer, {}); });
    });
    navigator->addObserver(&routes);
    AuthenticatedShell shell(container, navigator, routes);
    navigator->pushNamed(QStringLiteral("/home"));
    shell.resize(GetParam().size);
    shell.show();
    ASSERT_TRUE(testing_support::waitUntil([&] { return container.read(feedProvider).posts.size() == 20; }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(testing_support::picturesSettled(shell, 3));
    const QString look =
        QStringLiteral("%1_%2")
            .arg(GetParam().mode == ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark"))
            .arg(GetParam().size.width());
    EXPECT_FALSE(testing_support::saveScreenshot(shell, QStringLiteral("feed/feed_%1.png").arg(look)).isEmpty());

    for (const qint64 postId : {qint64(258), qint64(256)}) { // pictures; a quote thread
        navigator->push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/post")}, [postId] {
            return static_cast<QWidget *>(new PostDetailScreen(postId));
        }));
        ASSERT_TRUE(testing_support::waitUntil([&] {
            auto *screen = qobject_cast<PostDetailScreen *>(navigator->currentPage());
            return screen && screen->shownPost() && !navigator->runningTransition();
        }));
        QCoreApplication::processEvents();
        ASSERT_TRUE(testing_support::picturesSettled(shell, 1));
        EXPECT_FALSE(testing_support::saveScreenshot(shell, QStringLiteral("feed/post_%1_%2.png").arg(postId).arg(look))
                         .isEmpty());
        navigator->pop();
        ASSERT_TRUE(testing_support::waitUntil([&] { return !navigator->runningTransition(); }));
    }
    ApiClient::resetForTesting(QString());
}

INSTANTIATE_TEST_SUITE_P(Looks, FeedScreenshots,
                         ::testing::Values(Look{ThemeMode::Light, {400, 800}}, Look{ThemeMode::Dark, {400, 800}},
                                           Look{ThemeMode::Light, {1200, 800}}, Look{ThemeMode::Dark, {1200, 800}}));

} // namespace
