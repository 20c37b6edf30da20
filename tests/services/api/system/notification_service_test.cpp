/*
 * Checks the request each notification operation sends, using a table that the shared fixture's
 * expectCalls() works through against the fake social routes. After the table, one more read shows
 * how a settings write affects the remembered settings.
 */
#include "services/api/system/notification_service.h"

#include "models/app_notification.h"
#include "support/api_service_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/social_routes.h"

#include <QJsonArray>

using testing_support::await;

namespace {

using NotificationServiceTest = ApiServiceTest;

TEST_F(NotificationServiceTest, EveryOperationSendsItsRequest)
{
    installSocialRoutes(backend);
    NotificationService &notifications = NotificationService::instance();
    const QJsonObject settings{{"likes", false}};
    // Each row holds a label, the call, the expected method, path, query and body, what a repeated
    // call should do, and a check of the answer. The reads are marked Shared and the two writes
    // SentAgain, because a repeated write has to reach the server every time. Only the page is
    // passed to getNotifications(), so per_page 20 comes from the service.
    expectCalls({
        {"list",
         [&] { return notifications.getNotifications(2); },
         {"GET", "/notifications/", {{"page", "2"}, {"per_page", "20"}}, std::nullopt},
         Repeat::Shared,
         [](const QJsonValue &data) {
        // An empty list has to be ruled out before at(0) is used. Id 201 is the notification that
        // the "mark read" row addresses.
        const QJsonArray list = data.toObject().value("notifications").toArray();
        return !list.isEmpty() && AppNotification::fromJson(list.at(0).toObject()).id == 201;
         }},
        {"unread count",
         [&] { return notifications.getUnreadCount(); },
         {"GET", "/notifications/unread-count", {}, std::nullopt},
         Repeat::Shared,
         answerHolds("unread_count")},
        {"mark read",
         [&] { return notifications.markRead(201); },
         {"POST", "/notifications/201/read", {}, std::nullopt},
         Repeat::SentAgain,
         answerHolds("message")},
        {"settings",
         [&] { return notifications.getSettings(); },
         {"GET", "/notifications/settings", {}, std::nullopt},
         Repeat::Shared,
         answerHolds("likes")},
        {"update settings",
         [&] { return notifications.updateSettings(settings); },
         {"PUT", "/notifications/settings", {}, settings},
         Repeat::SentAgain,
         answerHolds("likes")},
    });

    // The accepted write in between dropped the remembered read: reopening the settings asks again.
    const RawApiResponse reread = await(notifications.getSettings());
    EXPECT_TRUE(reread.success);
    EXPECT_EQ(sent("GET", "/notifications/settings"), 1);
}

} // namespace
