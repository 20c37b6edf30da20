#include "app/karvo_app.h"
#include "app/offline_banner.h"

#include "platform/prefs/preferences_store.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/ui/navigator.h"
#include "screens/splash/splash_screen.h"
#include "services/api/api_client.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

class KarVoAppTest : public ::testing::Test {
protected:
    KarVoAppTest()
    {
        SplashScreen::resetForTesting();
        ApiClient::resetForTesting(QStringLiteral("http://127.0.0.1:9/api"));
        preferences = await(PreferencesStore::open(dir.filePath("prefs.json"),
                                                   std::make_shared<FileSecretStore>(dir.filePath("secret"))));
    }
    ~KarVoAppTest() override { ApiClient::resetForTesting(QString()); }

    QTemporaryDir dir;
    std::shared_ptr<PreferencesStore> preferences;
};

TEST_F(KarVoAppTest, StartsAtTheSplashAndWithoutSessionLandsOnLogin)
{
    KarVoApp app(preferences);
    EXPECT_EQ(app.navigator().currentRouteName(), std::optional<QString>("/"));
    EXPECT_NE(qobject_cast<SplashScreen *>(app.navigator().currentPage()), nullptr);

    ASSERT_TRUE(waitUntil([&] { return app.navigator().currentRouteName() == std::optional<QString>("/login"); }));
    EXPECT_EQ(app.navigator().depth(), 1);
}

TEST_F(KarVoAppTest, OfflineBannerStandsAboveEveryPageWhileOffline)
{
    KarVoApp app(preferences);
    app.resize(480, 800);
    app.show();
    app.setOnline(true);
    EXPECT_FALSE(app.offlineBanner().isVisible());

    app.setOnline(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(app.offlineBanner().isVisible());
    EXPECT_GT(app.offlineBanner().height(), 0);
    EXPECT_LT(app.offlineBanner().geometry().bottom(), app.navigator().geometry().top() + 1);

    ASSERT_TRUE(waitUntil([&] { return app.navigator().currentRouteName() == std::optional<QString>("/login"); }));
    EXPECT_TRUE(app.offlineBanner().isVisible());
    app.setOnline(true);
    EXPECT_FALSE(app.offlineBanner().isVisible());
}

} // namespace
