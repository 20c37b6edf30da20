#include "screens/notifications/notifications_tab.h"

#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/images/network_image_view.h"
#include "providers/notifications/notifications_notifier.h"
#include "screens/notifications/notification_tile.h"
#include "services/api/system/notification_service.h"
#include "services/cache/data_layer.h"
#include "support/api_backend_fixture.h"
#include "support/fake_backend/demo_data.h"
#include "support/fake_backend/social_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/scoped_env.h"
#include "support/screenshot.h"

#include <QSet>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

// The notifications screen over the demo world, light and dark, narrow and
// wide, folded and with the earlier notifications shown.
class NotificationsScreenshots : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installSocialRoutes(backend);
        DemoData::install(backend);
        DataLayer::instance().clearAll();
        base.emplace("KARVO_API_BASE_URL", backend.baseUrl().toUtf8()); // avatars from the backend's storage
    }
    void TearDown() override
    {
        DataLayer::instance().clearAll();
        AppColors::syncThemeMode(ThemeMode::Light);
        installAppLook();
        ApiBackendFixture::TearDown();
    }

    static NotificationsNotifier::Services services()
    {
        NotificationsNotifier::Services s;
        s.getNotifications = [](int page) { return NotificationService::instance().getNotifications(page); };
        s.getUnreadCount = [] { return NotificationService::instance().getUnreadCount(); };
        s.markRead = [](qint64 id) { return NotificationService::instance().markRead(id); };
        s.dataLayer = &DataLayer::instance();
        return s;
    }

    std::optional<testing_support::ScopedEnv> base;
};

TEST_F(NotificationsScreenshots, EveryKindOfTheDemoWorld)
{
    QSet<QString> typesShown;
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        AppColors::syncThemeMode(mode);
        installAppLook();
        for (const QSize size : {QSize(400, 800), QSize(1200, 800)}) {
            for (const bool expanded : {false, true}) {
                clock.advance(std::chrono::seconds(31));
                DataLayer::instance().clearAll();
                ProviderContainer container({notificationsServicesProvider.overrideWithValue(services())});
                QWidget host;
                container.attachTo(&host);
                host.resize(size);
                auto *page = new NotificationsTab(&host);
                page->resize(size);
                host.show();
                page->show();
                ASSERT_TRUE(waitUntil([&] { return page->bodyKind() == QLatin1String("list"); }));
                if (expanded)
                    page->toggleEarlier();
                for (const NotificationsTab::Entry &entry : page->entries())
                    typesShown.insert(entry.notification.type);
                EXPECT_TRUE(waitUntil([&] {
                    for (NetworkImageView *image : page->findChildren<NetworkImageView *>())
                        if (image->isVisible() && !image->url().isEmpty()
                            && image->state() != NetworkImageView::State::Loaded)
                            return false;
                    return true;
                }));
                const QString file = QStringLiteral("screens/notifications%1_%2_%3.png")
                                         .arg(expanded ? "_expanded" : "", mode == ThemeMode::Dark ? "dark" : "light")
                                         .arg(size.width());
                EXPECT_FALSE(testing_support::saveScreenshot(host, file, size).isEmpty());
            }
        }
    }
    EXPECT_FALSE(typesShown.contains(QStringLiteral("message"))) << "the demo's chat notice is left out";
    for (const char *type : {"like", "comment", "mention", "friend_request", "friend_accept", "community_join_request",
                             "community_announcement", "community_join_approved", "system"})
        EXPECT_TRUE(typesShown.contains(QString::fromLatin1(type))) << type;
}

} // namespace
