/*
 * Checks that guarded pages open only when the stored session has both a token and a user, and
 * that the check follows later changes. Each test writes the session into a preferences file in a
 * temporary directory, builds a provider container over it and asks a route generator for a page.
 * The kind of page that comes back, the requested one or the login page, shows what the guard
 * decided. Preferences must be written before the container first reads the session.
 */
#include "routes/auth_session_check.h"
#include "routes/route_generator.h"

#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider_container.h"
#include "platform/secrets/file_secret_store.h"
#include "providers/auth/auth_provider.h"
#include "providers/preferences_provider.h"
#include "services/api/api_client.h"
#include "support/await_task.h"
#include "support/offline_auth_services.h"
#include "support/prompt_preference_writes.h"
#include "support/recording_pages.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::await;

namespace {

class AuthSessionCheckTest : public ::testing::Test {
protected:
    AuthSessionCheckTest()
    {
        // The base address points at the local machine, so a request made by accident would not
        // leave it.
        ApiClient::resetForTesting(QStringLiteral("http://127.0.0.1:9/api"));
        preferences = await(PreferencesStore::open(dir.filePath("prefs.json"),
                                                   std::make_shared<FileSecretStore>(dir.filePath("secret")),
                                                   testing_support::promptPreferenceWrites()));
    }
    ~AuthSessionCheckTest() override { ApiClient::resetForTesting(QString()); }

    // A container over the stored preferences; its session is restored from them on first read.
    std::unique_ptr<ProviderContainer> container()
    {
        return std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{preferencesProvider.overrideWithValue(preferences),
                                          authServicesProvider.overrideWithValue(auth.services())});
    }

    // Builds the page without a navigator and returns its kind as a string, because the page
    // itself is deleted on return. The generator is new on each call, so state carried between
    // calls can only come from the container.
    QString kindBuiltFor(ProviderContainer &session, const QString &name)
    {
        RouteGenerator generator(pages, authSessionCheck(session));
        std::unique_ptr<PageRoute> route = generator.generateRoute(RouteSettings{name, {}});
        std::unique_ptr<QWidget> page(route->page());
        return RecordingPages::kindOf(page.get());
    }

    QTemporaryDir dir;
    OfflineAuthServices auth;
    std::shared_ptr<PreferencesStore> preferences;
    RecordingPages pages;
};

TEST_F(AuthSessionCheckTest, GuardOpensThePageOnlyForATokenWithAUser)
{
    struct Case {
        const char *what;
        QString token;
        QString userJson;
        QString shown;
    };
    const Case cases[] = {
        {"nothing stored", {}, {}, "login"},
        {"a token without a user", "stored-token", {}, "login"},
        {"a user without a token", {}, R"({"id":12,"username":"demo"})", "login"},
        {"token and user", "stored-token", R"({"id":12,"username":"demo"})", "settings"},
    };
    for (const Case &c : cases) {
        // The cases share one store, so each starts by removing all three keys; otherwise the
        // token of the second case would still be there in the third.
        for (const char *key : {"access_token", "current_user_id", "current_user_json"})
            await(preferences->remove(QString::fromLatin1(key)));
        if (!c.token.isEmpty())
            await(preferences->setString("access_token", c.token));
        if (!c.userJson.isEmpty()) {
            await(preferences->setString("current_user_id", "12"));
            await(preferences->setString("current_user_json", c.userJson));
        }
        // A new container per case is needed because a session already restored would not show the
        // values just written.
        const auto session = container();
        EXPECT_EQ(kindBuiltFor(*session, "/settings"), c.shown) << c.what;
    }
}

TEST_F(AuthSessionCheckTest, GuardReadsTheSessionAsItIsWhenThePageIsBuilt)
{
    await(preferences->setString("access_token", "stored-token"));
    await(preferences->setString("current_user_id", "12"));
    await(preferences->setString("current_user_json", R"({"id":12,"username":"demo"})"));
    const auto session = container();
    ASSERT_EQ(kindBuiltFor(*session, "/home"), "home");

    // The same container is kept across the logout: home opened before it and must give way to
    // login after it, without the container being rebuilt.
    await(session->readNotifier(authProvider).logout());
    EXPECT_EQ(kindBuiltFor(*session, "/home"), "login");
    EXPECT_EQ(kindBuiltFor(*session, "/post/3"), "postDetail") << "open routes need no session";
}

} // namespace
