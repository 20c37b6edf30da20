#include "platform/providers/provider_container.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/badge.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "providers/notifications/notifications_notifier.h"
#include "providers/profile/pending_friend_requests.h"
#include "screens/home/authenticated_shell.h"
#include "screens/home/session_fixture.h"
#include "screens/home/shell_route_observer.h"
#include "screens/home/wide_navigation_column.h"
#include "screens/messages/messages_tab.h"
#include "services/api/social/friend_service.h"
#include "services/api/system/notification_service.h"
#include "support/api_backend_fixture.h"
#include "support/client_stores.h"
#include "support/fake_backend/realtime_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/scripted_home_state.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

constexpr qint64 me = 1;

// One run of the client over a data folder, as the user sees it: the wide
// shell with its column (the 好友申请 entry and its badge) beside the 消息
// tab (the 通知消息 entry and its badge), over the real notification and
// friend services, the real-time channel on the backend's hub and the
// user's cache database. Ending a run destroys every object, as quitting does.
struct ShellRun {
    ShellRun(const QString &folder, FakeBackend &backend, ManualClock &clock)
        : stores(folder, QString::number(me), backend.webSocket().port(), clock)
    {
        testing_support::await(stores.channelDatabase.claimFor(QString::number(me)));
        NotificationsNotifier::Services notifications;
        notifications.getNotifications = [](int page) {
            return NotificationService::instance().getNotifications(page);
        };
        notifications.getUnreadCount = [] { return NotificationService::instance().getUnreadCount(); };
        notifications.forgetUnreadCount = [] { NotificationService::instance().forgetUnreadCount(); };
        notifications.markRead = [](qint64 id) { return NotificationService::instance().markRead(id); };
        notifications.webSocket = stores.channel.get();
        notifications.dataLayer = &stores.layer;
        notifications.clock = &clock;
        PendingFriendRequestsNotifier::Services requests;
        requests.getReceivedRequests = [] { return FriendService::instance().getReceivedRequests(); };
        requests.channel = stores.channel.get();
        requests.dataLayer = &stores.layer;
        requests.clock = &clock;
        std::vector<ProviderOverride> overrides =
            testing_support::withScriptedConversations(session::overrides(), std::make_shared<QJsonArray>());
        overrides.push_back(notificationsServicesProvider.overrideWithValue(notifications));
        overrides.push_back(pendingFriendRequestsServicesProvider.overrideWithValue(requests));
        container = std::make_unique<ProviderContainer>(overrides);

        navigator = new Navigator([](const RouteSettings &settings) {
            return std::make_unique<PageRoute>(settings, [] { return new MessagesTab; });
        });
        navigator->addObserver(&routes);
        shell = std::make_unique<AuthenticatedShell>(*container, navigator, routes);
        shell->resize(1200, 800);
        shell->show();
        session::signIn(*container, session::user(me, QStringLiteral("demo"), QStringLiteral("演示")));
        navigator->pushNamed(QStringLiteral("/home"));
        startDetached(stores.channel->connect(), QStringLiteral("test connect"));
    }

    ~ShellRun()
    {
        shell.reset();
        container.reset();
    }

    // What the 通知消息 entry's badge shows; empty when no badge shows.
    QString notificationBadge() const
    {
        auto *tab = qobject_cast<MessagesTab *>(navigator->currentPage());
        QWidget *entry = tab ? tab->list()->rowWidget(0) : nullptr;
        auto *badge = entry ? entry->findChild<Badge *>(QStringLiteral("notification_badge")) : nullptr;
        return badge && badge->isVisible() ? badge->text() : QString();
    }

    // What the 好友申请 entry's badge shows; empty when no badge shows.
    QString friendRequestBadge() const
    {
        WideNavigationColumn *column = shell->column();
        Badge *badge = column ? column->menuBadge(QStringLiteral("friend-requests")) : nullptr;
        return badge && badge->isVisible() ? badge->text() : QString();
    }

    bool shows(const QString &notifications, const QString &friendRequests) const
    {
        return notificationBadge() == notifications && friendRequestBadge() == friendRequests;
    }

    testing_support::ClientStores stores;
    std::unique_ptr<ProviderContainer> container;
    ShellRouteObserver routes;
    Navigator *navigator = nullptr;
    std::unique_ptr<AuthenticatedShell> shell;
};

QJsonObject requestFrom(qint64 id)
{
    return {{"id", id},
            {"sender_id", 100 + id},
            {"status", "pending"},
            {"sender", QJsonObject{{"id", 100 + id}, {"username", QStringLiteral("u%1").arg(id)}}},
            {"created_at", "2026-12-01T08:00:00"}};
}

// The server's unread notification count and received friend requests, as
// the test sets them; the channel's hub answers its sign-in and syncs.
class ShellCountsTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        backend.route("GET", "/notifications/unread-count", [this](const RecordedRequest &) {
            return FakeReply::json(QJsonObject{{"unread_count", serverUnread}});
        });
        backend.route("GET", "/notifications/", [this](const RecordedRequest &) {
            return FakeReply::json(
                QJsonObject{{"notifications", QJsonArray()}, {"has_more", false}, {"unread_count", serverUnread}});
        });
        backend.route("GET", "/friends/requests/received", [this](const RecordedRequest &) {
            return FakeReply::json(QJsonObject{{"requests", serverRequests}});
        });
    }

    void TearDown() override
    {
        run.reset();
        ApiBackendFixture::TearDown();
    }

    int countRequests() const
    {
        return int(backend.requestsTo("GET", "/notifications/unread-count").size()
                   + backend.requestsTo("GET", "/friends/requests/received").size());
    }

    // The channel gets through again once its back-off, on the test's clock, is over.
    bool reconnects()
    {
        const auto connected = [&] { return run->stores.channel->isConnected(); };
        for (int second = 0; second < 120 && !waitUntil(connected, 20); ++second)
            clock.advance(1s);
        return connected();
    }

    void serverGoesDown()
    {
        backend.stopListening();
        backend.webSocket().dropConnections();
    }

    // A start of the client on the same folder `later`: a new process.
    void restart(std::chrono::milliseconds later)
    {
        run.reset();
        newApiClient();
        clock.advance(later);
        run.emplace(dir.path(), backend, clock);
    }

    int serverUnread = 3;
    QJsonArray serverRequests{requestFrom(1)};
    QTemporaryDir dir;
    RealtimeRoutes realtime{backend.webSocket()};
    std::optional<ShellRun> run;
};

// The counts on the 通知消息 and 好友申请 entries are the server's: asked again
// when the channel comes back after the server changed them while it was
// down, kept for a start without the server and shown from there until the
// server answers again.
TEST_F(ShellCountsTest, TheCountsFollowTheServerAcrossReconnectsAndAnOfflineStart)
{
    run.emplace(dir.path(), backend, clock);
    ASSERT_TRUE(waitUntil([&] { return run->stores.channel->isConnected(); }));
    ASSERT_TRUE(waitUntil([&] { return run->shows(QStringLiteral("3"), QStringLiteral("1")); }))
        << run->notificationBadge().toStdString() << " " << run->friendRequestBadge().toStdString();

    // Down for a while; meanwhile a notification and a friend request arrive at the server.
    serverGoesDown();
    ASSERT_TRUE(waitUntil([&] { return !run->stores.channel->isConnected(); }));
    serverUnread = 5;
    serverRequests.append(requestFrom(2));
    const int asked = countRequests();
    ASSERT_TRUE(backend.resumeListening());
    ASSERT_TRUE(reconnects());
    EXPECT_TRUE(waitUntil([&] { return run->shows(QStringLiteral("5"), QStringLiteral("2")); }))
        << run->notificationBadge().toStdString() << " " << run->friendRequestBadge().toStdString();
    EXPECT_GT(countRequests(), asked) << "asked again after the reconnect";

    // The client quits and starts an hour later while the server is unreachable.
    serverGoesDown();
    restart(1h);
    EXPECT_TRUE(waitUntil([&] { return run->shows(QStringLiteral("5"), QStringLiteral("2")); }))
        << "as the server said last: " << run->notificationBadge().toStdString() << " "
        << run->friendRequestBadge().toStdString();

    // The server is back with fewer: its counts replace the kept ones.
    serverUnread = 4;
    serverRequests = QJsonArray{requestFrom(2)};
    ASSERT_TRUE(backend.resumeListening());
    ASSERT_TRUE(reconnects());
    EXPECT_TRUE(waitUntil([&] { return run->shows(QStringLiteral("4"), QStringLiteral("1")); }))
        << run->notificationBadge().toStdString() << " " << run->friendRequestBadge().toStdString();
}

} // namespace
