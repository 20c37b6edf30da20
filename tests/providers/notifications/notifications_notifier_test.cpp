#include "providers/notifications/notifications_notifier.h"

#include "services/cache/data_layer.h"
#include "services/realtime/websocket_service.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using testing_support::await;
using testing_support::waitUntil;

namespace {

QJsonObject notice(qint64 id, const QString &type = QStringLiteral("like"), bool read = false)
{
    return {{"id", id},
            {"user_id", 1},
            {"notification_type", type},
            {"title", QStringLiteral("赞了你的帖子")},
            {"is_read", read},
            {"created_at", "2026-12-01T08:00:00"}};
}

QJsonArray notices(qint64 firstId, int count, const QString &type = QStringLiteral("like"))
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(notice(firstId + i, type));
    return list;
}

RawApiResponse answer(const QJsonValue &data, bool success = true)
{
    RawApiResponse response;
    response.success = success;
    if (!data.isNull())
        response.data = data;
    return response;
}

RawApiResponse notificationsPage(const QJsonArray &list, const QJsonObject &extras = {})
{
    QJsonObject data = extras;
    data.insert("notifications", list);
    return answer(data);
}

QList<qint64> idsOf(const NotificationsState &state)
{
    QList<qint64> ids;
    for (const AppNotification &n : state.notifications)
        ids.append(n.id);
    return ids;
}

class NotificationsNotifierTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A held page request outlived its load's time limit: it ends now, so nothing waits past the test.
        if (hold) {
            hold->complete(answer(QJsonValue(), false));
            for (int turn = 0; turn < 10; ++turn)
                QCoreApplication::processEvents();
        }
    }
    NotificationsNotifier::Services services()
    {
        NotificationsNotifier::Services s;
        s.getNotifications = [this](int number) -> QCoro::Task<RawApiResponse> {
            pagesAsked.append(number);
            if (hold) {
                QCoro::Task<RawApiResponse> waiting = hold->wait();
                co_return co_await std::move(waiting);
            }
            co_return pages.value(number, answer(QJsonValue(), false));
        };
        s.getUnreadCount = [this]() -> QCoro::Task<RawApiResponse> {
            ++unreadRequests;
            QCoro::Task<RawApiResponse> waiting = unreadAnswer->wait();
            co_return co_await std::move(waiting);
        };
        s.forgetUnreadCount = [this] { ++forgottenCounts; };
        s.markRead = [this](qint64 id) -> QCoro::Task<RawApiResponse> {
            marked.append(id);
            co_return markAnswer;
        };
        s.webSocket = &channel;
        s.dataLayer = &layer;
        s.clock = &clock;
        return s;
    }

    void frame(const QJsonObject &event) { Q_EMIT channel.notificationStream(event); }

    QJsonValue cached(const QString &key)
    {
        return await(layer.query(key, []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); })).data;
    }

    static WebSocketService::Dependencies channelDeps(ManualClock &clock)
    {
        WebSocketService::Dependencies deps;
        deps.clock = &clock;
        deps.recordDiagnostics = false;
        return deps;
    }

    ManualClock clock;
    DataLayer layer{clock};
    WebSocketService channel{channelDeps(clock)};
    QHash<int, RawApiResponse> pages;
    std::shared_ptr<Pending<RawApiResponse>> hold;
    QList<int> pagesAsked;
    std::shared_ptr<Pending<RawApiResponse>> unreadAnswer = std::make_shared<Pending<RawApiResponse>>();
    int unreadRequests = 0;
    int forgottenCounts = 0;
    RawApiResponse markAnswer = answer(QJsonObject{});
    QList<qint64> marked;
};

TEST_F(NotificationsNotifierTest, PagesAppendWithoutRepeatsAndFollowTheServersHints)
{
    pages[1] = notificationsPage(notices(1, 20));
    // The second page repeats id 20 (shifted by a new notification) and sends a message notification.
    QJsonArray second = notices(20, 3);
    second.append(notice(40, "message"));
    pages[2] = notificationsPage(second, {{"has_more", false}, {"unread_count", 9}});
    NotificationsNotifier notifier(services());

    await(notifier.loadNotifications(true));
    EXPECT_EQ(notifier.state().notifications.size(), 20);
    EXPECT_TRUE(notifier.state().hasMore) << "a full page without a hint allows load-more";
    EXPECT_EQ(notifier.state().unreadCount, 20) << "counted from the list without a server count";
    EXPECT_EQ(notifier.state().page, 2);
    EXPECT_FALSE(notifier.state().isInitialLoading);

    await(notifier.loadNotifications());
    const QList<qint64> ids = idsOf(notifier.state());
    EXPECT_EQ(ids.size(), 22) << "id 20 once, no message notification";
    EXPECT_EQ(ids.count(20), 1);
    EXPECT_EQ(ids.last(), 22);
    EXPECT_FALSE(notifier.state().hasMore) << "the server's has_more wins";
    EXPECT_EQ(notifier.state().unreadCount, 9);
    EXPECT_EQ(notifier.state().page, 3);

    await(notifier.loadNotifications());
    EXPECT_EQ(pagesAsked, QList<int>({1, 2})) << "no load-more once the end was reached";

    await(notifier.loadNotifications(true));
    EXPECT_EQ(pagesAsked, QList<int>({1, 2, 1})) << "a refresh always asks again";
    EXPECT_EQ(notifier.state().notifications.size(), 20);
}

TEST_F(NotificationsNotifierTest, APageServedFromTheCacheDecidesLoadMoreByItsLength)
{
    pages[1] = notificationsPage(notices(1, 20));
    for (const int length : {20, 19}) {
        await(layer.write(QStringLiteral("notif:list:2"), notices(100, length)));
        NotificationsNotifier notifier(services());
        await(notifier.loadNotifications(true));
        await(notifier.loadNotifications());
        EXPECT_EQ(pagesAsked.count(2), 0) << "a fresh cached page answers without a request";
        EXPECT_EQ(notifier.state().notifications.size(), 20 + length);
        EXPECT_EQ(notifier.state().hasMore, length == 20) << length;
    }
}

TEST_F(NotificationsNotifierTest, FailedLoadsShowTheTimeOutOnlyOverAnEmptyList)
{
    NotificationsNotifier notifier(services());
    await(notifier.loadNotifications(true));
    EXPECT_EQ(notifier.state().error, QStringLiteral("网络请求超时，请下拉重试"));
    EXPECT_FALSE(notifier.state().hasMore);
    EXPECT_FALSE(notifier.state().isLoading);

    pages[1] = notificationsPage(notices(1, 20));
    await(notifier.loadNotifications(true));
    ASSERT_EQ(notifier.state().notifications.size(), 20);
    EXPECT_FALSE(notifier.state().error.has_value());

    pages.remove(2);
    await(notifier.loadNotifications());
    EXPECT_EQ(notifier.state().notifications.size(), 20) << "the list stays";
    EXPECT_FALSE(notifier.state().error.has_value()) << "no error over a shown list";
    EXPECT_FALSE(notifier.state().hasMore);
    await(notifier.loadNotifications());
    EXPECT_EQ(pagesAsked, QList<int>({1, 1, 2})) << "load-more stays off until the next refresh";

    pages[1] = notificationsPage(notices(1, 5), {{"has_more", "yes"}});
    await(notifier.loadNotifications(true));
    ASSERT_TRUE(notifier.state().error.has_value()) << "a mistyped has_more is a failure";
    EXPECT_FALSE(notifier.state().error->isEmpty());
    EXPECT_EQ(notifier.state().notifications.size(), 20) << "the list stays";
    EXPECT_FALSE(notifier.state().isLoading);
}

TEST_F(NotificationsNotifierTest, ASlowServerEndsTheLoadByItsOwnLimit)
{
    NotificationsNotifier notifier(services());
    hold = std::make_shared<Pending<RawApiResponse>>();
    bool done = false;
    auto load = [](NotificationsNotifier &n, bool &done) -> QCoro::Task<> {
        QCoro::Task<> loading = n.loadNotifications(true);
        co_await std::move(loading);
        done = true;
    };
    startDetached(load(notifier, done));
    ASSERT_TRUE(waitUntil([&] { return pagesAsked.size() == 1; }));
    EXPECT_TRUE(notifier.state().isLoading);
    clock.advance(std::chrono::milliseconds(19'999));
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(notifier.state().error.has_value());
    EXPECT_NE(*notifier.state().error, QStringLiteral("网络请求超时，请下拉重试"))
        << "the request's own limit is an error with its own text";
    EXPECT_FALSE(notifier.state().isLoading);
    EXPECT_FALSE(notifier.state().isInitialLoading);
}

TEST_F(NotificationsNotifierTest, FramesKeepTheListAndTheCountCurrent)
{
    pages[1] = notificationsPage(QJsonArray{notice(1), notice(2), notice(3), notice(4)}, {{"unread_count", 4}});
    NotificationsNotifier notifier(services());
    const auto newFrame = [](const QJsonObject &n, const QJsonValue &count = QJsonValue::Undefined) {
        QJsonObject event{{"event", "new_notification"}, {"notification", n}};
        if (!count.isUndefined())
            event.insert("unread_count", count);
        return event;
    };

    frame(newFrame(notice(9)));
    EXPECT_FALSE(notifier.state().isInitialLoading) << "a live notification ends the initial state";
    EXPECT_EQ(notifier.state().unreadCount, 1);
    await(notifier.loadNotifications(true));
    ASSERT_EQ(idsOf(notifier.state()), QList<qint64>({1, 2, 3, 4}));

    struct Case {
        const char *name;
        QJsonObject event;
        QList<qint64> ids;
        int count;
    };
    const Case cases[] = {
        {"message type ignored", newFrame(notice(50, "message"), 30), {1, 2, 3, 4}, 4},
        {"no count raises by one", newFrame(notice(5)), {5, 1, 2, 3, 4}, 5},
        {"known id moves to the top once", newFrame(notice(3, "comment"), "7"), {3, 5, 1, 2, 4}, 7},
        {"real count cut", newFrame(notice(6), 8.9), {6, 3, 5, 1, 2, 4}, 8},
        {"unreadable count raises by one", newFrame(notice(7), "many"), {7, 6, 3, 5, 1, 2, 4}, 9},
        {"no notification map",
         QJsonObject{{"event", "new_notification"}, {"notification", "x"}},
         {7, 6, 3, 5, 1, 2, 4},
         9},
        {"event not text", QJsonObject{{"event", 1}, {"unread_count", 0}}, {7, 6, 3, 5, 1, 2, 4}, 9},
    };
    for (const Case &c : cases) {
        frame(c.event);
        EXPECT_EQ(idsOf(notifier.state()), c.ids) << c.name;
        EXPECT_EQ(notifier.state().unreadCount, c.count) << c.name;
    }
    EXPECT_EQ(notifier.state().notifications.first().type, QStringLiteral("like"));
    EXPECT_EQ(notifier.state().notifications.at(1).id, 6);
    EXPECT_EQ(notifier.state().notifications.at(2).type, QStringLiteral("comment")) << "the frame's version is kept";
    EXPECT_EQ(cached(NotificationsNotifier::firstPageKey).toArray().size(), 7) << "the list is kept for the next start";

    frame(QJsonObject{
        {"event", "notifications_read"}, {"notification_ids", QJsonArray{3, "4", "x"}}, {"unread_count", 5}});
    QList<qint64> read;
    for (const AppNotification &n : notifier.state().notifications) {
        if (n.isRead)
            read.append(n.id);
    }
    EXPECT_EQ(read, QList<qint64>({3, 4}));
    EXPECT_EQ(notifier.state().unreadCount, 5);

    frame(QJsonObject{{"event", "notifications_read"}, {"notification_ids", QJsonArray{}}});
    EXPECT_TRUE(std::all_of(notifier.state().notifications.cbegin(), notifier.state().notifications.cend(),
                            [](const AppNotification &n) {
        return n.isRead;
    })) << "an empty id list marks everything read";
    EXPECT_EQ(notifier.state().unreadCount, 0) << "a missing count is 0";

    // Every frame without a count asked the server: the asks made while one
    // ran are answered by one request after it, and the count is the server's.
    ASSERT_EQ(unreadRequests, 1);
    unreadAnswer->complete(answer(QJsonObject{{"unread_count", 0}}));
    await(notifier.refreshUnreadCount());
    EXPECT_EQ(unreadRequests, 2);
    EXPECT_EQ(notifier.state().unreadCount, 0);
}

TEST_F(NotificationsNotifierTest, TheCachedListShowsAtOnceAndPagingGoesOnAfterIt)
{
    QJsonArray stored = notices(1, 21);
    stored.append(notice(99, "message"));
    QJsonObject read = notice(22);
    read.insert("is_read", true);
    stored.append(read);
    await(layer.write(NotificationsNotifier::firstPageKey, stored, NotificationsNotifier::listTtlSeconds));

    NotificationsNotifier notifier(services());
    ASSERT_TRUE(waitUntil([&] { return !notifier.state().isInitialLoading; }));
    EXPECT_EQ(notifier.state().notifications.size(), 22) << "without the message notification";
    EXPECT_EQ(notifier.state().unreadCount, 21);
    EXPECT_TRUE(notifier.state().hasMore);

    // The restored list covers page 1 and part of page 2: load-more asks for page 2 and adds only what is new.
    pages[2] = notificationsPage(notices(21, 20));
    await(notifier.loadNotifications());
    EXPECT_EQ(pagesAsked, QList<int>({2}));
    const QList<qint64> ids = idsOf(notifier.state());
    EXPECT_EQ(ids.size(), 40);
    EXPECT_EQ(ids.count(21), 1);
    EXPECT_EQ(ids.count(22), 1);
    EXPECT_EQ(notifier.state().page, 3);
}

TEST_F(NotificationsNotifierTest, MarkingReadWaitsForTheServer)
{
    pages[1] = notificationsPage(QJsonArray{notice(1), notice(2), notice(3)});
    NotificationsNotifier notifier(services());
    await(notifier.loadNotifications(true));

    markAnswer = answer(QJsonObject{{"detail", "no"}}, false);
    await(notifier.markAsRead(2));
    EXPECT_FALSE(notifier.state().notifications.at(1).isRead) << "a refused request keeps it unread";
    EXPECT_EQ(notifier.state().unreadCount, 3);

    markAnswer = answer(QStringLiteral("{\"unread_count\": \"5\"}"));
    await(notifier.markAsRead(2));
    EXPECT_TRUE(notifier.state().notifications.at(1).isRead);
    EXPECT_EQ(notifier.state().unreadCount, 5) << "the server's count, read from JSON text";
    EXPECT_TRUE(waitUntil([&] {
        return cached(NotificationsNotifier::firstPageKey).toArray().at(1).toObject().value("is_read").toBool();
    })) << "the kept list knows it was read";

    // Without a count in the answer the one read leaves the server's last
    // count (not the list's own, which lacks two unread ones), and the server is asked.
    markAnswer = answer(QJsonObject{{"message", "ok"}});
    await(notifier.markAsRead(3));
    EXPECT_EQ(notifier.state().unreadCount, 4);
    EXPECT_EQ(unreadRequests, 1);
    unreadAnswer->complete(answer(QJsonObject{{"unread_count", 4}}));
    await(notifier.refreshUnreadCount());
    EXPECT_EQ(notifier.state().unreadCount, 4);
    EXPECT_EQ(marked, QList<qint64>({2, 2, 3}));
}

// The last run kept its list and the server's count; at the next start both
// show at once and nothing is asked. Once the channel connects the count is
// asked past any kept answer: the server's grew unannounced, so the first
// page is read again. A count the list agrees with reads nothing more.
TEST_F(NotificationsNotifierTest, TheCountIsTheServersAndTheListFollowsItsChanges)
{
    await(layer.write(NotificationsNotifier::firstPageKey, QJsonArray{notice(1), notice(2), notice(7, "like", true)},
                      NotificationsNotifier::listTtlSeconds));
    await(layer.write(NotificationsNotifier::keptCountKey, 3, 0));
    pages[1] = notificationsPage(QJsonArray{notice(4), notice(3), notice(1), notice(2)}, {{"unread_count", 5}});
    NotificationsNotifier notifier(services());
    ASSERT_TRUE(waitUntil([&] { return !notifier.state().isInitialLoading; }));
    EXPECT_EQ(idsOf(notifier.state()), QList<qint64>({1, 2, 7})) << "the kept list shows at once";
    EXPECT_EQ(notifier.state().unreadCount, 3) << "with the server's count kept, not the list's own";
    EXPECT_EQ(unreadRequests, 0);

    Q_EMIT channel.connectionStream(true);
    ASSERT_EQ(unreadRequests, 1);
    EXPECT_EQ(forgottenCounts, 1) << "an answer kept from before the reconnect is not the server's";
    unreadAnswer->complete(answer(QJsonObject{{"unread_count", 5}}));
    ASSERT_TRUE(waitUntil([&] { return idsOf(notifier.state()) == QList<qint64>({4, 3, 1, 2}); }));
    EXPECT_EQ(notifier.state().unreadCount, 5);
    EXPECT_EQ(pagesAsked, QList<int>({1}));
    EXPECT_TRUE(waitUntil([&] { return cached(NotificationsNotifier::keptCountKey) == QJsonValue(5); }))
        << "kept for the next start";

    Q_EMIT channel.connectionStream(false);
    Q_EMIT channel.connectionStream(true);
    ASSERT_EQ(unreadRequests, 2) << "asked again on every reconnect";
    await(notifier.refreshUnreadCount());
    EXPECT_EQ(pagesAsked, QList<int>({1})) << "the same count: the list already agrees";
}

// What the list leaves out (a blocked sender's notifications, settled friend
// requests) stays in the count: the count shown is the server's, never one
// the client took away by itself.
TEST_F(NotificationsNotifierTest, AListShortOfTheCountLeavesTheServersCount)
{
    QJsonObject fromBlocked = notice(3);
    fromBlocked.insert("sender_id", 9);
    pages[1] = notificationsPage(QJsonArray{notice(1, "friend_request"), notice(2, "comment"), fromBlocked},
                                 {{"unread_count", 3}});
    NotificationsNotifier notifier(services());
    notifier.hideNotificationsFrom({9});
    await(notifier.loadNotifications(true));
    notifier.removeByType();
    ASSERT_EQ(idsOf(notifier.state()), QList<qint64>({2}));
    EXPECT_EQ(notifier.state().unreadCount, 3);

    unreadAnswer->complete(answer(QJsonObject{{"unread_count", 3}}));
    await(notifier.refreshUnreadCount());
    EXPECT_EQ(notifier.state().unreadCount, 3);
    EXPECT_EQ(pagesAsked, QList<int>({1})) << "the list cannot come closer: nothing is read again";

    QJsonObject pushed = notice(4);
    pushed.insert("sender_id", 9);
    frame(QJsonObject{{"event", "new_notification"}, {"notification", pushed}, {"unread_count", 4}});
    EXPECT_EQ(idsOf(notifier.state()), QList<qint64>({2}));
    EXPECT_EQ(notifier.state().unreadCount, 4) << "the blocked sender's notification is in the server's count";

    // Read here and elsewhere without a count: until the server answers, the
    // ones read here leave the count, not the list's own (none unread).
    markAnswer = answer(QJsonObject{{"message", "ok"}});
    unreadAnswer = std::make_shared<Pending<RawApiResponse>>();
    await(notifier.markAsRead(2));
    EXPECT_EQ(notifier.state().unreadCount, 3);
    unreadAnswer->complete(answer(QJsonObject{{"unread_count", 3}}));
    await(notifier.refreshUnreadCount());
    EXPECT_EQ(notifier.state().unreadCount, 3);

    unreadAnswer = std::make_shared<Pending<RawApiResponse>>();
    frame(QJsonObject{{"event", "notifications_read"}, {"notification_ids", QJsonArray{2, 3}}});
    EXPECT_EQ(notifier.state().unreadCount, 3) << "the one listed was read already";
    pages[1] = notificationsPage(QJsonArray{notice(1, "friend_request"), notice(2, "comment", true), fromBlocked},
                                 {{"unread_count", 2}});
    unreadAnswer->complete(answer(QJsonObject{{"unread_count", 2}}));
    await(notifier.refreshUnreadCount());
    EXPECT_EQ(notifier.state().unreadCount, 2) << "the server's";
}

// A start without the server shows the count kept from the last run even
// when the kept list has expired; the server's replaces it once it answers.
TEST_F(NotificationsNotifierTest, AKeptCountShowsUntilTheServerAnswers)
{
    await(layer.write(NotificationsNotifier::keptCountKey, 7, 0));
    NotificationsNotifier notifier(services());
    ASSERT_TRUE(waitUntil([&] { return notifier.state().unreadCount == 7; }));
    EXPECT_TRUE(notifier.state().isInitialLoading) << "no list was kept";

    unreadAnswer->complete(answer(QJsonObject{{"unread_count", 2}}));
    await(notifier.refreshUnreadCount());
    EXPECT_EQ(notifier.state().unreadCount, 2);
    EXPECT_EQ(pagesAsked, QList<int>()) << "the list is read when the tab opens";
    EXPECT_TRUE(waitUntil([&] { return cached(NotificationsNotifier::keptCountKey) == QJsonValue(2); }));
}

// A change while the count is asked may come after the server answered: the
// count is asked once more when that request is over, past its kept answer.
TEST_F(NotificationsNotifierTest, AChangeWhileTheCountIsAskedIsAskedAgain)
{
    NotificationsNotifier notifier(services());
    const std::shared_ptr<Pending<RawApiResponse>> first = unreadAnswer;
    startDetached(notifier.refreshUnreadCount());
    ASSERT_EQ(unreadRequests, 1);
    frame(QJsonObject{{"event", "new_notification"}, {"notification", notice(1)}});
    EXPECT_EQ(unreadRequests, 1) << "one request at a time";

    unreadAnswer = std::make_shared<Pending<RawApiResponse>>();
    unreadAnswer->complete(answer(QJsonObject{{"unread_count", 2}}));
    first->complete(answer(QJsonObject{{"unread_count", 1}}));
    ASSERT_TRUE(waitUntil([&] { return unreadRequests == 2; }));
    await(notifier.refreshUnreadCount());
    EXPECT_EQ(notifier.state().unreadCount, 2);
    EXPECT_EQ(forgottenCounts, 1);
}

// A count request the server never answers ends by its own limit: whoever
// waits for it goes on, and its late answer changes nothing.
TEST_F(NotificationsNotifierTest, AnUnansweredCountRequestEndsByItsOwnLimit)
{
    NotificationsNotifier notifier(services());
    bool done = false;
    auto refresh = [](NotificationsNotifier &notifier, bool &done) -> QCoro::Task<> {
        QCoro::Task<> refreshing = notifier.refreshUnreadCount();
        co_await std::move(refreshing);
        done = true;
    };
    startDetached(refresh(notifier, done));
    clock.advance(std::chrono::seconds(19));
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return done; }));

    unreadAnswer->complete(answer(QJsonObject{{"unread_count", 9}}));
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(notifier.state().unreadCount, 0);
}

TEST_F(NotificationsNotifierTest, RemovingFriendRequestsKeepsTheRestAndTheCount)
{
    pages[1] = notificationsPage(QJsonArray{notice(1, "friend_request"), notice(2, "comment"),
                                            notice(3, "friend_request"), notice(4, "friend_accept")});
    NotificationsNotifier notifier(services());
    await(notifier.loadNotifications(true));
    notifier.removeByType();
    EXPECT_EQ(idsOf(notifier.state()), QList<qint64>({2, 4}));
    EXPECT_EQ(notifier.state().unreadCount, 4);
}

TEST_F(NotificationsNotifierTest, SignOutEmptiesTheList)
{
    pages[1] = notificationsPage(notices(1, 3), {{"unread_count", 6}});
    NotificationsNotifier notifier(services());
    await(notifier.loadNotifications(true));
    ASSERT_EQ(notifier.state().unreadCount, 6);
    layer.clearAll();
    ASSERT_TRUE(waitUntil([&] { return notifier.state().notifications.isEmpty(); }));
    EXPECT_TRUE(notifier.state().isInitialLoading);
    EXPECT_EQ(notifier.state().unreadCount, 0);
    EXPECT_EQ(notifier.state().page, 1);
}

TEST_F(NotificationsNotifierTest, ConcurrentUnreadRefreshesShareOneRequest)
{
    NotificationsNotifier notifier(services());
    int done = 0;
    auto refresh = [](NotificationsNotifier &notifier, int &done) -> QCoro::Task<> {
        QCoro::Task<> refreshing = notifier.refreshUnreadCount();
        co_await std::move(refreshing);
        ++done;
    };
    startDetached(refresh(notifier, done));
    startDetached(refresh(notifier, done));
    EXPECT_EQ(unreadRequests, 1);
    unreadAnswer->complete(answer(QJsonObject{{"unread_count", 12}}));
    ASSERT_TRUE(waitUntil([&] { return done == 2; }));
    EXPECT_EQ(notifier.state().unreadCount, 12);

    unreadAnswer = std::make_shared<Pending<RawApiResponse>>();
    unreadAnswer->complete(answer(QJsonObject{{"count", "3"}}));
    await(notifier.refreshUnreadCount());
    EXPECT_EQ(unreadRequests, 2) << "a refresh after the first ended asks again";
    EXPECT_EQ(notifier.state().unreadCount, 3);
}

TEST_F(NotificationsNotifierTest, UnusableUnreadAnswersLeaveTheCountAsItWas)
{
    struct Case {
        const char *name;
        QJsonValue data;
        bool success;
        int expected;
    };
    const Case cases[] = {
        {"JSON text", QStringLiteral("{\"unread_count\": 4}"), true, 4},
        {"refused", QJsonObject{{"unread_count", 9}}, false, 4},
        {"not a map", QJsonValue(7), true, 4},
        {"unreadable count", QJsonObject{{"unread_count", "many"}}, true, 4},
        {"unread_count wins over count", QJsonObject{{"unread_count", 0}, {"count", 5}}, true, 0},
    };
    NotificationsNotifier notifier(services());
    for (const Case &c : cases) {
        unreadAnswer = std::make_shared<Pending<RawApiResponse>>();
        unreadAnswer->complete(answer(c.data, c.success));
        await(notifier.refreshUnreadCount());
        EXPECT_EQ(notifier.state().unreadCount, c.expected) << c.name;
    }
}

} // namespace
