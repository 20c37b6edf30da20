#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "providers/feed/feed_notifier.h"
#include "providers/profile/pending_friend_requests.h"
#include "screens/home/authenticated_shell.h"
#include "screens/home/home_screen.h"
#include "screens/home/session_fixture.h"
#include "screens/home/shell_route_observer.h"
#include "screens/post/post_detail_screen.h"
#include "services/api/api_client.h"
#include "services/cache/data_layer.h"
#include "support/fake_backend/demo_data.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/wait_until.h"
#include "support/image_view_wait.h"
#include "support/scoped_env.h"
#include "support/screenshot.h"
#include "support/test_image_cache.h"
#include "support/theme_mismatches.h"

#include <QCoreApplication>

#include <optional>

#include <gtest/gtest.h>

namespace {

struct Look {
    ThemeMode mode;
    QSize size;
};

void installTheme(ThemeMode mode)
{
    AppColors::syncThemeMode(mode);
    installAppLook();
}

// The home shell of the signed-in demo user over the demo world's feed.
class DemoFeedShell {
public:
    explicit DemoFeedShell(QSize size)
    {
        overrides.push_back(
            feedProvider.overrideWith([this](Ref &) { return std::make_unique<FeedNotifier>(dataLayer); }));
        container = std::make_unique<ProviderContainer>(overrides);
        User demo = session::user(1, QStringLiteral("demo"), QStringLiteral("演示用户"));
        demo.avatarUrl = QStringLiteral("/storage/avatars/1.png");
        session::signIn(*container, demo);
        navigator = new Navigator([this](const RouteSettings &settings) {
            return std::make_unique<PageRoute>(settings, [this] { return new HomeScreen(*container, dataLayer, {}); });
        });
        navigator->addObserver(&routes);
        shell = std::make_unique<AuthenticatedShell>(*container, navigator, routes);
        navigator->pushNamed(QStringLiteral("/home"));
        shell->resize(size);
        shell->show();
    }

    // The first page of the feed is shown with its pictures, the demo world's
    // unanswered friend requests are counted, and the shell's layout is
    // settled: a scroll area polished before the layout gave it its size shows
    // a bar for that first size and hides it by a queued call, which the waits
    // above can leave pending.
    bool loaded()
    {
        if (!testing_support::waitUntil([&] {
                return container->read(feedProvider).posts.size() == 20
                       && container->read(pendingFriendRequestsProvider).count() > 0;
            }))
            return false;
        QCoreApplication::processEvents();
        const bool settled = testing_support::picturesSettled(*shell, 3);
        QCoreApplication::sendPostedEvents();
        return settled;
    }

    ManualClock clock;
    DataLayer dataLayer{clock};
    std::vector<ProviderOverride> overrides = session::overrides();
    std::unique_ptr<ProviderContainer> container;
    ShellRouteObserver routes;
    Navigator *navigator = nullptr;
    std::unique_ptr<AuthenticatedShell> shell;
};

class FeedScreenshots : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override
    {
        ASSERT_NE(backend.start(), 0);
        DemoData::install(backend);
        base.emplace("KARVO_API_BASE_URL", backend.baseUrl().toUtf8());
        ApiClient::resetForTesting(backend.baseUrl());
        ApiClient::setToken(QStringLiteral("demo"));
    }
    void TearDown() override
    {
        ApiClient::resetForTesting(QString());
        installTheme(ThemeMode::Light);
    }

    FakeBackend backend;
    std::optional<testing_support::ScopedEnv> base;
    testing_support::TestImageCache images;
};

// The home feed over the demo world, then a post with pictures and a quote
// thread opened from it, in one look and size, for a look by eye.
TEST_P(FeedScreenshots, FeedAndPostDetail)
{
    installTheme(GetParam().mode);
    DemoFeedShell feed(GetParam().size);
    AuthenticatedShell &shell = *feed.shell;
    Navigator *navigator = feed.navigator;
    ASSERT_TRUE(feed.loaded());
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
}

// A feed on screen while the user switches the theme takes the new colours
// at once: it reads like the feed built in that theme.
TEST_P(FeedScreenshots, FeedShownWhileTheThemeSwitchesTakesTheNewColours)
{
    const ThemeMode other = GetParam().mode == ThemeMode::Light ? ThemeMode::Dark : ThemeMode::Light;
    installTheme(other);
    DemoFeedShell switched(GetParam().size);
    ASSERT_TRUE(switched.loaded());
    installTheme(GetParam().mode);
    QCoreApplication::processEvents();

    DemoFeedShell fresh(GetParam().size);
    ASSERT_TRUE(fresh.loaded());
    const QStringList mismatches = testing_support::themeMismatches(*switched.shell, *fresh.shell);
    EXPECT_TRUE(mismatches.isEmpty()) << mismatches.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Looks, FeedScreenshots,
                         ::testing::Values(Look{ThemeMode::Light, {400, 800}}, Look{ThemeMode::Dark, {400, 800}},
                                           Look{ThemeMode::Light, {1200, 800}}, Look{ThemeMode::Dark, {1200, 800}}));

} // namespace
