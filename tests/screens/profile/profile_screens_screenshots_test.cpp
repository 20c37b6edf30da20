/*
 * Renders the profile and identity pages over the demo backend and saves pictures of them; it
 * checks that each page gets ready and each file is written, not what the picture looks like.
 * Every test hands shoot a builder for the page, a condition that tells when its data has arrived,
 * and a base name for the files. Tests that need a stored session first write it to temporary
 * preferences and replace the provider overrides, which shoot reads again for each picture. Theme
 * and cached data are shared by the whole process, so they are reset around each test.
 */
#include "screens/profile/edit_profile_screen.h"
#include "screens/profile/identity/identity_application_screen.h"
#include "screens/profile/identity/identity_center_screen.h"
#include "screens/profile/identity/identity_detail_screen.h"
#include "screens/profile/profile_tab.h"
#include "screens/profile/user_profile_screen.h"

#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider_container.h"
#include "platform/secrets/file_secret_store.h"
#include "providers/auth/account_scope.h"
#include "providers/auth/auth_provider.h"
#include "providers/preferences_provider.h"
#include "providers/profile/profile_tab_notifier.h"
#include "services/cache/data_layer.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/demo_data.h"
#include "support/fake_backend/post_routes.h"
#include "support/fake_backend/social_routes.h"
#include "support/fake_backend/upload_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/image_view_wait.h"
#include "support/offline_auth_services.h"
#include "support/scoped_env.h"
#include "support/screenshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

// The profile and identity screens over the demo world, light and dark, narrow and wide.
class ProfileScreensScreenshots : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installAccountRoutes(backend);
        installSocialRoutes(backend);
        installPostRoutes(backend);
        installUploadRoutes(backend);
        DemoData::install(backend);
        DataLayer::instance().clearAll();
        // Has to follow the base set-up, since the address is known only once the backend is
        // there. The variable stays set until the fixture is destroyed, which covers the whole
        // test body.
        base.emplace("KARVO_API_BASE_URL", backend.baseUrl().toUtf8()); // pictures from the backend's storage
    }
    // The last picture of a shoot is taken in dark mode, so the light theme and its look are put
    // back for whatever test runs next in this process.
    void TearDown() override
    {
        DataLayer::instance().clearAll();
        AppColors::syncThemeMode(ThemeMode::Light);
        installAppLook();
        ApiBackendFixture::TearDown();
    }

    // Shows the page under a fresh container until `ready` holds and its
    // pictures have settled, then saves it.
    void shoot(const std::function<QWidget *()> &build, const std::function<bool(QWidget *)> &ready,
               const QString &name)
    {
        // Two modes times two sizes give four files for a name: "user_profile" becomes
        // user_profile_light_400.png, user_profile_light_1200.png and the same pair in dark. The
        // mode is set before the page is built, so its widgets are created under the theme they
        // are shot in.
        for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
            AppColors::syncThemeMode(mode);
            installAppLook();
            for (const QSize size : {QSize(400, 800), QSize(1200, 800)}) {
                clock.advance(std::chrono::seconds(31));
                // Declared before the host so that it is destroyed after it: the page, a child of
                // the host, may still use its providers while being torn down.
                ProviderContainer container(overrides());
                QWidget host;
                container.attachTo(&host);
                host.resize(size);
                // The builder must return a new page without a parent each time. The host takes
                // ownership here and deletes it at the end of the round.
                QWidget *page = build();
                page->setParent(&host);
                page->resize(size);
                host.show();
                page->show();
                // A timeout leaves shoot at once and skips the remaining sizes and modes of this
                // name, but the test body goes on, so a later shoot in the same test still runs.
                ASSERT_TRUE(waitUntil([&] { return ready(page); })) << name.toStdString();
                EXPECT_TRUE(testing_support::picturesSettled(*page)) << name.toStdString();
                const QString file = QStringLiteral("screens/%1_%2_%3.png")
                                         .arg(name, mode == ThemeMode::Dark ? "dark" : "light")
                                         .arg(size.width());
                EXPECT_FALSE(testing_support::saveScreenshot(host, file, size).isEmpty());
            }
        }
    }

    // A function rather than a list, because each of the four rounds builds a new container from
    // it. By default it only states that user 1 is signed in; a test that needs more must replace
    // it before calling shoot.
    std::function<std::vector<ProviderOverride>()> overrides = [] {
        return std::vector<ProviderOverride>{signedInUserIdProvider.overrideWithValue(std::optional<qint64>(1))};
    };
    std::optional<testing_support::ScopedEnv> base;
};

TEST_F(ProfileScreensScreenshots, AnotherUsersProfile)
{
    // The opener carries just an id and names, as little as a page may start from. The rest of the
    // profile has to be loaded.
    const User opener = User::fromJson(QJsonObject{{"id", 2}, {"username", "xiaoyu"}, {"display_name", "小雨"}});
    shoot([opener] { return new UserProfileScreen(opener); },
          [](QWidget *page) {
        auto *screen = static_cast<UserProfileScreen *>(page);
        // Waits for the separate loads one by one: friend status, stats, the list in the tab, and
        // the role labels, which the opener lacks and which therefore show that the full user has
        // arrived.
        return screen->friendStatusChecked() && !screen->isLoadingStats() && screen->tabContentKind() == "list"
               && !screen->user().verifiedRoleLabels.isEmpty();
    },
          QStringLiteral("user_profile"));
}

// The form is filled from the stored session, so this test writes a token, a user id and the
// user's JSON to preferences instead of overriding the signed-in id.
TEST_F(ProfileScreensScreenshots, EditProfile)
{
    QTemporaryDir dir;
    OfflineAuthServices auth;
    const std::shared_ptr<PreferencesStore> preferences = testing_support::await(
        PreferencesStore::open(dir.filePath("prefs.json"), std::make_shared<FileSecretStore>(dir.filePath("secret"))));
    // The avatar path begins with a slash and the cover path does not, so both forms of a storage
    // path are put through the page.
    const QJsonObject demo{{"id", 1},
                           {"username", "demo"},
                           {"display_name", "演示用户"},
                           {"bio", "第一次来卡沃，请多关照"},
                           {"avatar_url", "/storage/avatars/1.png"},
                           {"cover_photo_url", "storage/covers/1500x500-cover-1.jpg"}};
    // The session must be complete before shoot builds its first container, as the auth provider
    // is given these preferences. The user is kept as one compact JSON string.
    testing_support::await(preferences->setString("access_token", token));
    testing_support::await(preferences->setString("current_user_id", "1"));
    testing_support::await(preferences->setString(
        "current_user_json", QString::fromUtf8(QJsonDocument(demo).toJson(QJsonDocument::Compact))));
    // Captures the local preferences and services by reference, so it may be called only while
    // this test body runs. The shoot below stays within that.
    overrides = [&] {
        return std::vector<ProviderOverride>{preferencesProvider.overrideWithValue(preferences),
                                             authServicesProvider.overrideWithValue(auth.services())};
    };
    // The page starts with no data passed to it; a name in the field shows that the stored user
    // has reached the form.
    shoot([] { return new EditProfileScreen; },
          [](QWidget *page) { return !static_cast<EditProfileScreen *>(page)->nameView()->text().isEmpty(); },
          QStringLiteral("edit_profile"));
}

TEST_F(ProfileScreensScreenshots, OwnProfileTab)
{
    QTemporaryDir dir;
    OfflineAuthServices auth;
    const std::shared_ptr<PreferencesStore> preferences = testing_support::await(
        PreferencesStore::open(dir.filePath("prefs.json"), std::make_shared<FileSecretStore>(dir.filePath("secret"))));
    // Beyond the fields of the edit test, this user has an email address marked as shown and a
    // joining date, which belong to the profile itself.
    const QJsonObject demo{{"id", 1},
                           {"username", "demo"},
                           {"display_name", "演示用户"},
                           {"bio", "第一次来卡沃，请多关照"},
                           {"email", "demo@karvo.test"},
                           {"show_email", true},
                           {"created_at", "2026-12-01T08:00:00"},
                           {"avatar_url", "/storage/avatars/1.png"},
                           {"cover_photo_url", "storage/covers/1500x500-own-cover.jpg"}};
    testing_support::await(preferences->setString("access_token", token));
    testing_support::await(preferences->setString("current_user_id", "1"));
    testing_support::await(preferences->setString(
        "current_user_json", QString::fromUtf8(QJsonDocument(demo).toJson(QJsonDocument::Compact))));
    overrides = [&] {
        return std::vector<ProviderOverride>{preferencesProvider.overrideWithValue(preferences),
                                             authServicesProvider.overrideWithValue(auth.services())};
    };
    shoot([] { return new ProfileTab; },
          [](QWidget *page) {
        auto *tab = static_cast<ProfileTab *>(page);
        // The notifier is tested for null first because the page may not have one yet when polling
        // starts. Posts and stats load separately, so both must be done, and the header must
        // exist.
        return tab->notifier() && !tab->notifier()->state().postsLoading && !tab->notifier()->state().statsLoading
               && tab->header();
    },
          QStringLiteral("profile_tab"));
}

TEST_F(ProfileScreensScreenshots, IdentityScreens)
{
    shoot([] { return new IdentityCenterScreen; },
          [](QWidget *page) { return static_cast<IdentityCenterScreen *>(page)->bodyKind() == "content"; },
          QStringLiteral("identity_center"));
    // Opened for a given role name; the page is ready once the list of roles has been loaded.
    shoot([] { return new IdentityApplicationScreen(QStringLiteral("cosplayer")); },
          [](QWidget *page) { return !static_cast<IdentityApplicationScreen *>(page)->isLoadingRoles(); },
          QStringLiteral("identity_application"));
    const IdentityApplication rejected =
        IdentityApplication::fromJson(QJsonObject{{"id", 43},
                                                  {"role_name", "organizer"},
                                                  {"role_label", "主办方"},
                                                  {"status", "rejected"},
                                                  {"application_text", QStringLiteral("负责过两次校园漫展。")},
                                                  {"portfolio_links", QJsonArray{"https://example.invalid/events"}},
                                                  {"review_comment", QStringLiteral("请补充主办活动的官方证明材料")}});
    // The detail page gets its whole record on construction and has nothing to wait for, so the
    // condition holds at once and only the pictures are awaited.
    shoot([rejected] { return new IdentityDetailScreen(rejected); }, [](QWidget *) { return true; },
          QStringLiteral("identity_detail"));
}

} // namespace
