/*
 * Saves pictures of the friends, friend requests and blocked users screens, filled from a fake
 * backend with demo data. The test hands shoot a builder, a readiness check and a file name; shoot
 * then goes through both themes and two window sizes and writes one picture for each pair. Theme,
 * cached data and the backend address are shared by the whole process, so SetUp and each round
 * prepare them before a page is built, and TearDown puts the light look back.
 */
#include "screens/friends/friend_requests_screen.h"
#include "screens/friends/friends_screen.h"
#include "screens/profile/settings/blocked_users_screen.h"

#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/images/network_image_view.h"
#include "providers/auth/account_scope.h"
#include "services/cache/data_layer.h"
#include "support/api_backend_fixture.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/demo_data.h"
#include "support/fake_backend/social_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/scoped_env.h"
#include "support/screenshot.h"

#include <QTabBar>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

// The three social screens over the demo world, light and dark, narrow and wide.
class SocialScreensScreenshots : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installAccountRoutes(backend);
        installSocialRoutes(backend);
        DemoData::install(backend);
        DataLayer::instance().clearAll();
        // Set after the base set-up, because the address is taken from the backend prepared there.
        base.emplace("KARVO_API_BASE_URL", backend.baseUrl().toUtf8()); // avatars from the backend's storage
    }
    void TearDown() override
    {
        DataLayer::instance().clearAll();
        // The last round leaves the dark theme on, and later tests in the same process would be
        // drawn with it.
        AppColors::syncThemeMode(ThemeMode::Light);
        installAppLook();
        ApiBackendFixture::TearDown();
    }

    // Shows the page under a fresh container until `ready` holds and every avatar has settled, then saves it.
    void shoot(const std::function<QWidget *()> &build, const std::function<bool(QWidget *)> &ready,
               const QString &name)
    {
        // Two themes and two sizes give four pictures for each call.
        for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
            AppColors::syncThemeMode(mode);
            // The look is installed after the mode is set and before the page is built, so the
            // widgets start out in the right colours.
            installAppLook();
            for (const QSize size : {QSize(400, 800), QSize(1200, 800)}) {
                // Moving the clock and clearing the data layer make each round load afresh instead
                // of showing what the round before left behind.
                clock.advance(std::chrono::seconds(31));
                DataLayer::instance().clearAll();
                // Declared before the host, so the host and the page inside it are destroyed while
                // the container still exists.
                ProviderContainer container({signedInUserIdProvider.overrideWithValue(1)});
                QWidget host;
                container.attachTo(&host);
                host.resize(size);
                QWidget *page = build();
                // The host takes ownership here: the builders return pages without a parent, and
                // nothing else deletes them.
                page->setParent(&host);
                page->resize(size);
                host.show();
                page->show();
                // A failure leaves only this call of shoot; the test goes on with the next screen.
                ASSERT_TRUE(waitUntil([&] { return ready(page); })) << name.toStdString();
                // Hidden images are passed over, since they need not load. A timeout here is
                // reported, but the picture is still saved for a look.
                EXPECT_TRUE(waitUntil([&] {
                    for (NetworkImageView *image : page->findChildren<NetworkImageView *>())
                        if (image->isVisible() && image->state() != NetworkImageView::State::Loaded)
                            return false;
                    return true;
                }));
                // The two-argument arg fills %1 and %2 together and the next one fills %3:
                // "friends" in the dark at 1200 px gives screens/friends_dark_1200.png.
                const QString file = QStringLiteral("screens/%1_%2_%3.png")
                                         .arg(name, mode == ThemeMode::Dark ? "dark" : "light")
                                         .arg(size.width());
                EXPECT_FALSE(testing_support::saveScreenshot(host, file, size).isEmpty());
            }
        }
    }

    // Optional because the value is known only once the backend has been set up in SetUp.
    std::optional<testing_support::ScopedEnv> base;
};

TEST_F(SocialScreensScreenshots, FriendsRequestsAndBlockedUsers)
{
    shoot([] { return new FriendsScreen(QStringLiteral("好友")); },
          [](QWidget *page) { return static_cast<FriendsScreen *>(page)->bodyKind() == QLatin1String("list"); },
          QStringLiteral("friends"));
    shoot([] { return new FriendRequestsScreen; },
          [](QWidget *page) {
        // The received tab must show its list because it is the one in the picture's readiness
        // check; the sent tab only has to have ended its load, with whatever result.
        auto *screen = static_cast<FriendRequestsScreen *>(page);
        return screen->bodyKind(FriendRequestsScreen::Tab::received) == QLatin1String("list")
               && !screen->isLoading(FriendRequestsScreen::Tab::sent);
    },
          QStringLiteral("friend_requests"));
    shoot([] { return new BlockedUsersScreen; },
          [](QWidget *page) { return static_cast<BlockedUsersScreen *>(page)->bodyKind() == QLatin1String("list"); },
          QStringLiteral("blocked_users"));
}

} // namespace
