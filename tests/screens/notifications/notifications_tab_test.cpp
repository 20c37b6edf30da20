#include "screens/notifications/notifications_tab.h"

#include "platform/providers/provider_container.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/text/elided_label.h"
#include "providers/auth/account_scope.h"
#include "providers/blocking/blocking_providers.h"
#include "providers/notifications/notifications_notifier.h"
#include "screens/community/community_detail_screen.h"
#include "screens/community/community_manage_screen.h"
#include "screens/friends/friend_requests_screen.h"
#include "screens/home/session_fixture.h"
#include "screens/notifications/notification_headline.h"
#include "screens/notifications/notification_target.h"
#include "screens/notifications/notification_tile.h"
#include "screens/post/post_detail_screen.h"
#include "services/api/social/block_api.h"
#include "services/cache/data_layer.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"
#include "widgets/states/empty_state_widget.h"
#include "widgets/states/error_state_widget.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

// Reaches the tab's grouping of notifications into rows.
class NotificationsTabTestAccess {
public:
    static QList<NotificationsTab::Entry> buildNotificationEntries(const QList<AppNotification> &unread,
                                                                   const QList<AppNotification> &read, bool showEarlier)
    {
        return NotificationsTab::_buildNotificationEntries(unread, read, showEarlier);
    }
};

namespace {

AppNotification notification(qint64 id, const QString &type, std::optional<qint64> relatedId = std::nullopt,
                             std::optional<qint64> senderId = std::nullopt, bool read = false)
{
    AppNotification n;
    n.id = id;
    n.type = type;
    n.relatedId = relatedId;
    n.senderId = senderId;
    n.isRead = read;
    return n;
}

TEST(NotificationTarget, EachTypeOpensItsPageWhenItHasTheIdItNeeds)
{
    using Kind = NotificationTarget::Kind;
    struct Case {
        const char *type;
        Kind withIds;
        qint64 id; // 7: the related id, 9: the sender
    };
    const Case cases[] = {
        {"like", Kind::postDetail, 7},
        {"comment", Kind::postDetail, 7},
        {"mention", Kind::postDetail, 7},
        {"friend_request", Kind::friendRequests, 0},
        {"friend_accept", Kind::chatWithSender, 9},
        {"message", Kind::nothing, 0},
        {"community_join_request", Kind::communityManage, 7},
        {"community_mention", Kind::communityDetail, 7},
        {"community_announcement", Kind::communityDetail, 7},
        {"community_kicked", Kind::communityDetail, 7},
        {"community_new_admin", Kind::communityDetail, 7},
        {"community_banned", Kind::communityDetail, 7},
        {"community_join_approved", Kind::communityDetail, 7},
        {"community_join_rejected", Kind::communityDetail, 7},
        {"system", Kind::nothing, 0},
        {"something_new", Kind::nothing, 0},
    };
    for (const Case &c : cases) {
        const NotificationTarget full = NotificationTarget::of(notification(1, c.type, 7, 9));
        EXPECT_EQ(full.kind, c.withIds) << c.type;
        EXPECT_EQ(full.id, c.id) << c.type;
        const NotificationTarget bare = NotificationTarget::of(notification(1, c.type));
        const bool needsNothing = c.withIds == Kind::friendRequests;
        EXPECT_EQ(bare.kind, needsNothing ? Kind::friendRequests : Kind::nothing) << c.type << " without ids";
    }
}

TEST(NotificationsTabEntries, ReadNotificationsFoldBehindTheToggle)
{
    using Kind = NotificationsTab::EntryKind;
    const QList<AppNotification> unread{notification(1, "like"), notification(2, "comment")};
    const QList<AppNotification> read{notification(3, "like", {}, {}, true)};
    const auto kinds = [](const QList<NotificationsTab::Entry> &entries) {
        QList<Kind> list;
        for (const NotificationsTab::Entry &e : entries)
            list.append(e.kind);
        return list;
    };

    const auto onlyRead = NotificationsTabTestAccess::buildNotificationEntries({}, read, false);
    EXPECT_EQ(kinds(onlyRead), QList<Kind>({Kind::readToggle}));
    EXPECT_EQ(onlyRead.at(0).count, 1);

    const auto expanded = NotificationsTabTestAccess::buildNotificationEntries(unread, read, true);
    EXPECT_EQ(kinds(expanded), QList<Kind>({Kind::sectionHeader, Kind::notification, Kind::notification,
                                            Kind::readToggle, Kind::sectionHeader, Kind::notification}));
    EXPECT_EQ(expanded.at(0).title, QStringLiteral("新的互动"));
    EXPECT_EQ(expanded.at(0).count, 2);
    EXPECT_EQ(expanded.at(2).notification.id, 2) << "the state's order is kept";
    EXPECT_EQ(expanded.at(4).title, QStringLiteral("稍早动态"));

    EXPECT_EQ(kinds(NotificationsTabTestAccess::buildNotificationEntries(unread, {}, true)),
              QList<Kind>({Kind::sectionHeader, Kind::notification, Kind::notification}))
        << "no toggle without read ones";
}

QJsonObject noticeJson(qint64 id, const QString &type, bool read, const QJsonValue &relatedId = QJsonValue())
{
    return {{"id", id},        {"notification_type", type}, {"title", QStringLiteral("赞了你的帖子")},
            {"is_read", read}, {"related_id", relatedId},   {"created_at", "2026-12-01T08:00:00"}};
}

class NotificationsTabTest : public ::testing::Test {
protected:
    NotificationsNotifier::Services services()
    {
        NotificationsNotifier::Services s;
        s.getNotifications = [this](int) -> QCoro::Task<RawApiResponse> {
            ++pageRequests;
            RawApiResponse response;
            response.success = serverUp;
            if (serverUp)
                response.data = QJsonObject{{"notifications", serverList}, {"has_more", false}};
            co_return response;
        };
        s.markRead = [this](qint64 id) -> QCoro::Task<RawApiResponse> {
            marked.append(id);
            RawApiResponse response;
            response.success = true;
            response.data = QJsonObject{};
            co_return response;
        };
        s.dataLayer = &layer;
        s.clock = &clock;
        return s;
    }

    void makeContainer()
    {
        std::vector<ProviderOverride> overrides = session::overrides();
        overrides.push_back(notificationsServicesProvider.overrideWith([this](Ref &) { return services(); }));
        container = std::make_unique<ProviderContainer>(overrides);
    }

    NotificationsTab *open()
    {
        if (!container)
            makeContainer();
        window.resize(400, 800);
        container->attachTo(&window);
        navigator = new Navigator(
            [](const RouteSettings &settings) {
            return std::make_unique<PageRoute>(settings, [] { return new NotificationsTab; });
            },
            &window);
        navigator->setGeometry(window.rect());
        navigator->pushNamed(QStringLiteral("/notifications"));
        window.show();
        return qobject_cast<NotificationsTab *>(navigator->currentPage());
    }

    NotificationTile *tileFor(NotificationsTab *tab, qint64 id)
    {
        LazyListView *list = tab->list();
        if (!list)
            return nullptr;
        for (const int index : list->liveIndexes()) {
            auto *tile = qobject_cast<NotificationTile *>(list->rowWidget(index));
            if (tile && tile->notification().id == id)
                return tile;
        }
        return nullptr;
    }

    ManualClock clock;
    DataLayer layer{clock};
    QJsonArray serverList;
    bool serverUp = true;
    int pageRequests = 0;
    QList<qint64> marked;
    std::unique_ptr<ProviderContainer> container;
    QWidget window;
    Navigator *navigator = nullptr;
};

TEST_F(NotificationsTabTest, ATapMarksReadWithoutWaitingAndOpensThePost)
{
    serverList = {noticeJson(1, "like", false, 42), noticeJson(2, "like", true, 43), noticeJson(3, "system", false)};
    NotificationsTab *tab = open();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitUntil([&] { return tileFor(tab, 1) != nullptr; }));
    EXPECT_EQ(pageRequests, 1) << "opening without anything shown loads";
    EXPECT_EQ(tab->entries().size(), 4) << "header, two unread tiles and the toggle";
    EXPECT_EQ(tileFor(tab, 1)->headline()->text(), QStringLiteral("未知用户 赞了你的帖子")) << "no sender";
    ASSERT_NE(tileFor(tab, 3), nullptr);
    EXPECT_EQ(tileFor(tab, 3)->headline()->text(), QStringLiteral("赞了你的帖子"))
        << "the system's own notice names no one";

    QTest::mouseClick(tileFor(tab, 1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<PostDetailScreen *>(navigator->currentPage()) != nullptr; }));
    EXPECT_EQ(qobject_cast<PostDetailScreen *>(navigator->currentPage())->postId(), 42);
    EXPECT_EQ(marked, QList<qint64>({1}));
    ASSERT_TRUE(waitUntil([&] { return container->read(notificationsProvider).notifications.at(0).isRead; }));
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator->currentPage() == tab; }));

    ASSERT_TRUE(waitUntil([&] { return tab->bodyKind() == QLatin1String("list") && !tileFor(tab, 1); }))
        << "a read notification folds away";
    tab->toggleEarlier();
    ASSERT_TRUE(waitUntil([&] { return tileFor(tab, 2) != nullptr; }));
    QTest::mouseClick(tileFor(tab, 2), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<PostDetailScreen *>(navigator->currentPage()) != nullptr; }));
    EXPECT_EQ(marked, QList<qint64>({1})) << "a read notification opens without a mark-read request";
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator->currentPage() == tab; }));

    QTest::mouseClick(tileFor(tab, 3), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->currentPage(), tab) << "a system notification opens nothing";
    EXPECT_EQ(marked, QList<qint64>({1, 3}));
}

// The cache may hold only what was pushed while the list was never loaded
// (a fresh data folder): opening the tab still asks the server for page one.
TEST_F(NotificationsTabTest, OpeningLoadsFromTheServerWhateverTheCacheHolds)
{
    await(layer.write(NotificationsNotifier::firstPageKey, QJsonArray{noticeJson(9, "like", false, 42)}));
    serverList = {noticeJson(9, "like", false, 42), noticeJson(1, "comment", false, 41)};
    makeContainer();
    ASSERT_TRUE(waitUntil([&] { return container->read(notificationsProvider).notifications.size() == 1; }))
        << "the cached list is restored before the tab opens";
    NotificationsTab *tab = open();
    ASSERT_TRUE(waitUntil([&] { return tileFor(tab, 1) != nullptr; }));
    EXPECT_EQ(pageRequests, 1);
    EXPECT_NE(tileFor(tab, 9), nullptr);

    navigator->pushNamed(QStringLiteral("/notifications")); // opened again: loaded again
    ASSERT_TRUE(waitUntil([&] { return pageRequests == 2; }));
}

TEST_F(NotificationsTabTest, AFailedFirstLoadShowsTheErrorAndRetryRecovers)
{
    serverUp = false;
    NotificationsTab *tab = open();
    ASSERT_TRUE(waitUntil([&] { return tab->bodyKind() == QLatin1String("error"); }));
    auto *error = qobject_cast<ErrorStateWidget *>(tab->body());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message()->text(), QStringLiteral("网络请求超时，请下拉重试"));

    serverUp = true;
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return tab->bodyKind() == QLatin1String("empty"); }));
    auto *empty = qobject_cast<EmptyStateWidget *>(tab->body());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title()->text(), QStringLiteral("暂无通知"));
}

TEST_F(NotificationsTabTest, MessageNotificationsNeverShow)
{
    serverList = {noticeJson(1, "message", false), noticeJson(2, "message", true)};
    NotificationsTab *tab = open();
    ASSERT_TRUE(waitUntil([&] { return tab->bodyKind() == QLatin1String("empty"); }));
    EXPECT_TRUE(tab->entries().isEmpty());
}

// The server's block list, as the blocked users list reads it.
class ServerBlockList final : public BlockApi {
public:
    QCoro::Task<RawApiResponse> getBlockedUsers(int, int) override
    {
        QJsonArray users;
        for (const qint64 id : std::as_const(blocked))
            users.append(QJsonObject{{"id", id}, {"username", "u" + QString::number(id)}});
        RawApiResponse response;
        response.success = true;
        response.data = QJsonObject{{"blocked_users", users}, {"total", users.size()}};
        co_return response;
    }
    QCoro::Task<RawApiResponse> blockUser(qint64) override { co_return RawApiResponse{}; }
    QCoro::Task<RawApiResponse> unblockUser(qint64) override { co_return RawApiResponse{}; }

    QList<qint64> blocked;
};

// What a blocked user sent leaves the list once the block list knows of the
// block, and a reload of the server's list, which still holds it, does not
// bring it back.
TEST_F(NotificationsTabTest, NotificationsFromABlockedUserAreNotShown)
{
    ServerBlockList blocks;
    QJsonObject fromBlocked = noticeJson(1, "like", false, 42);
    fromBlocked.insert("sender_id", 9);
    QJsonObject fromOther = noticeJson(2, "comment", false, 43);
    fromOther.insert("sender_id", 5);
    serverList = {fromBlocked, fromOther};
    std::vector<ProviderOverride> overrides = session::overrides();
    overrides.push_back(notificationsServicesProvider.overrideWith([this](Ref &) { return services(); }));
    overrides.push_back(blockApiProvider.overrideWithValue(&blocks));
    overrides.push_back(signedInUserIdProvider.overrideWithValue(std::optional<qint64>(1)));
    container = std::make_unique<ProviderContainer>(overrides);
    container->read(blockedUsersProvider); // as a session start does
    NotificationsTab *tab = open();
    ASSERT_TRUE(waitUntil([&] { return tileFor(tab, 1) && tileFor(tab, 2); }));

    blocks.blocked = {9};
    await(container->readNotifier(blockedUsersProvider).load()); // as a block's clean-up does
    ASSERT_TRUE(waitUntil([&] { return !tileFor(tab, 1); }));
    EXPECT_NE(tileFor(tab, 2), nullptr);

    const int before = pageRequests;
    navigator->pushNamed(QStringLiteral("/notifications")); // opened again: loaded again
    auto *again = qobject_cast<NotificationsTab *>(navigator->currentPage());
    ASSERT_TRUE(waitUntil([&] { return pageRequests > before && tileFor(again, 2); }));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(tileFor(again, 1), nullptr);
}

TEST(NotificationHeadlineTest, LongTitlesStopAtThreeLines)
{
    NotificationHeadline headline;
    headline.setParts(QStringLiteral("小雨"), QStringLiteral("评论了你的帖子"));
    EXPECT_EQ(headline.lineCountFor(300), 1);
    headline.setParts(QStringLiteral("小雨"), QString(200, QChar(0x8BC4)));
    EXPECT_EQ(headline.lineCountFor(300), NotificationHeadline::maxLines);
    EXPECT_EQ(headline.heightForWidth(300), 3 * headline.heightForWidth(2000) / headline.lineCountFor(2000));
}

} // namespace

namespace {

// A mark-read elsewhere (the notification folds away above the view) and a
// pushed notification (a new row on top) change rows above the one the user
// reads: that row keeps its widget and its place.
TEST_F(NotificationsTabTest, ChangesAboveTheViewKeepTheRowAtTheTopInPlace)
{
    for (qint64 id = 1; id <= 20; ++id)
        serverList.append(noticeJson(id, "like", false, 100 + id));
    NotificationsTab *tab = open();
    ASSERT_TRUE(waitUntil([&] { return tileFor(tab, 1) != nullptr; }));
    LazyListView *list = tab->list();
    for (int i = 0; i < 20 && !tileFor(tab, 12); ++i) {
        list->setScrollOffset(list->scrollOffset() + 200);
        QCoreApplication::processEvents();
    }
    NotificationTile *reading = tileFor(tab, 12);
    ASSERT_TRUE(reading);
    list->setScrollOffset(list->scrollOffset() + reading->y() - 10);
    QCoreApplication::processEvents();
    const int top = reading->y();
    ASSERT_EQ(tileFor(tab, 3), nullptr) << "notification 3 is above the view";

    await(container->readNotifier(notificationsProvider).markAsRead(3));
    ASSERT_TRUE(waitUntil([&] { return tab->entries().size() == 21; })) << "3 folded into the earlier ones";
    QCoreApplication::processEvents();
    EXPECT_EQ(tileFor(tab, 12), reading);
    EXPECT_EQ(reading->y(), top) << "after a mark-read";

    serverList.prepend(noticeJson(21, "like", false, 121));
    await(container->readNotifier(notificationsProvider).loadNotifications(true));
    ASSERT_TRUE(waitUntil([&] { return tab->entries().size() == 22; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(tileFor(tab, 12), reading);
    EXPECT_EQ(reading->y(), top) << "after a new notification on top";
}

} // namespace
