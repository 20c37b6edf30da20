/*
 * Opens the deployments screen in a desktop build and checks that it stays a plain notice. The
 * fake backend would grant access, so the absence of requests and of a built service comes from
 * the screen itself.
 */
#include "screens/profile/deployment/deployments_screen.h"

#include "config/app_config.h"
#include "platform/providers/provider_container.h"
#include "providers/deploy/deployment_providers.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"
#include "support/scoped_env.h"
#include "support/session_container.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(DeploymentsScreen, TheDesktopBuildShowsOnlyItsNoticeAndSendsNothing)
{
    ASSERT_FALSE(AppConfig::deploymentConsoleEnabled()) << "the desktop build leaves the console off";
    FakeBackend backend;
    backend.start();
    backend.route("GET", "/admin/deployments/capabilities", FakeReply::json(QJsonObject{{"can_deploy", true}}));
    // Set before the session and the screen exist, so that a request, if one were made, would land
    // in this backend's list.
    const testing_support::ScopedEnv api("KARVO_API_BASE_URL", backend.baseUrl().toUtf8());
    testing_support::SessionContainer session{FakeRecords::user(1)};
    QWidget window;
    window.resize(400, 800);
    (new QVBoxLayout(&window))->setContentsMargins(0, 0, 0, 0);
    session.container->attachTo(&window);
    auto *screen = new DeploymentsScreen;
    window.layout()->addWidget(screen);
    window.show();
    // Gives work queued by showing the screen several turns to run, or the empty request list
    // would prove little.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();

    EXPECT_EQ(screen->kind(), "off");
    EXPECT_EQ(screen->notice()->text(), "部署管理仅在 Web 端可用。");
    EXPECT_EQ(screen->console(), nullptr);
    EXPECT_FALSE(session.container->isBuilt(deploymentServiceProvider)) << "no service is made";
    EXPECT_TRUE(backend.requests().isEmpty());
}

} // namespace
