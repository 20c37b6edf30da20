/*
 * Drives FriendRequestsScreen against a fake backend and checks its rows, snack bar texts, cache
 * entries and the requests it sends. The fixture's received and sent lists play the server's
 * state: the GET routes list them, while the POST and DELETE routes take ids off them. A test
 * opens the screen, presses a row's pill and waits for the result; editing the lists directly
 * stands for something done in another client. The cache outlives a screen, so it is cleared
 * around each test.
 */
#include "screens/friends/friend_requests_screen.h"

#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/elided_label.h"
#include "providers/auth/account_scope.h"
#include "providers/conversations/conversation_list_reload.h"
#include "providers/profile/pending_friend_requests.h"
#include "services/cache/data_layer.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/social_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/window_input.h"
#include "widgets/pill_action_button.h"
#include "widgets/user_list_row.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

using RequestsTab = FriendRequestsScreen::Tab;
using testing_support::waitUntil;

namespace {

// An undefined user leaves the key out altogether, which is not the same as a JSON null: a null
// would be inserted as the value.
QJsonObject request(qint64 id, const QJsonValue &user)
{
    QJsonObject json{{"id", id}, {"status", "pending"}, {"created_at", "2026-01-02T03:04:05"}};
    if (!user.isUndefined())
        json.insert("user", user);
    return json;
}

class FriendRequestsScreenTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installSocialRoutes(backend);
        // Comes after installSocialRoutes because these routes have to answer in place of the
        // general ones. The tests rely on the same rule when they register a path again to change
        // its answer.
        installHeldRequests();
        DataLayer::instance().clearAll();
        host.resize(400, 800);
        container.attachTo(&host);
    }
    void TearDown() override
    {
        DataLayer::instance().clearAll();
        ApiBackendFixture::TearDown();
    }

    // The requests the server holds: 31 received from user 12, 32 sent to user
    // 13. Answering one, here or elsewhere, takes it off its list; acting on
    // one already answered is refused.
    void installHeldRequests()
    {
        // Builds the answer anew at each call, so edits a test makes to the lists or to users show
        // in the next GET. Request 31 maps to user 12 through users; an id without an entry gets
        // the fallback user.
        const auto listed = [this](const QList<qint64> &ids, qint64 fallbackUser) {
            QJsonArray list;
            for (const qint64 id : ids)
                list.append(request(id, FakeRecords::user(users.value(id, fallbackUser))));
            return FakeReply::json(QJsonObject{{"requests", list}});
        };
        // The handler keeps its own copy of listed, since the local is gone by the time a request
        // comes in, but reaches the list through this and so sees its current content.
        backend.route("GET", "/friends/requests/received",
                      [this, listed](const RecordedRequest &) { return listed(received, 12); });
        backend.route("GET", "/friends/requests/sent",
                      [this, listed](const RecordedRequest &) { return listed(sent, 13); });
        // Success depends on the id still being in the list. The first answer to 31 removes it and
        // succeeds; a second finds nothing to remove and gets the 400.
        const auto answer = [](QList<qint64> &list, qint64 id) {
            if (!list.removeOne(id))
                return FakeReply::json(FakeRecords::errorBody("REQUEST_HANDLED", "该好友申请已处理"), 400);
            return FakeReply::json(QJsonObject{{"id", id}, {"status", "done"}});
        };
        // Accept and reject share this route and have the same effect on the list. The id stands
        // one segment before the end, as in /friends/request/31/accept, hence the 1; the DELETE
        // path ends with the id itself.
        backend.route("POST", "/friends/request/*", [this, answer](const RecordedRequest &call) {
            return answer(received, FakeRecords::pathId(call.path, 1));
        });
        backend.route("DELETE", "/friends/request/*", [this, answer](const RecordedRequest &call) {
            return answer(sent, FakeRecords::pathId(call.path));
        });
    }

    // Returns without waiting for the loads, for tests that look at the screen while a request is
    // still out. The host is the parent and deletes the screen unless a test does so first.
    FriendRequestsScreen *openScreen()
    {
        auto *screen = new FriendRequestsScreen(&host);
        screen->resize(400, 800);
        host.show();
        screen->show();
        return screen;
    }

    // Waits for both tabs to stop loading, which a failed load does as well, so callers check
    // bodyKind themselves. The events run afterwards let pending work finish before a test asks
    // for row widgets.
    FriendRequestsScreen *openLoaded()
    {
        FriendRequestsScreen *screen = openScreen();
        EXPECT_TRUE(waitUntil(
            [&] { return !screen->isLoading(RequestsTab::received) && !screen->isLoading(RequestsTab::sent); }));
        QCoreApplication::processEvents();
        return screen;
    }

    // Finds a pill by its visible label and gives nullptr if the row has none with that text. The
    // row must exist, as its widget is used without a check.
    static PillActionButton *button(FriendRequestsScreen *screen, RequestsTab tab, int row, const QString &label)
    {
        const QWidget *widget = screen->list(tab)->rowWidget(row);
        for (PillActionButton *pill : widget->findChildren<PillActionButton *>())
            if (pill->text() == label)
                return pill;
        return nullptr;
    }

    QString snackText(QWidget *screen)
    {
        SnackBar *bar = SnackBarHost::of(screen).current();
        return bar ? bar->text() : QString();
    }

    bool cached(const QString &key)
    {
        // The loader yields a JSON null and never asks the backend, so an array can only be a
        // value stored under the key earlier.
        const QueryResult result = testing_support::await(
            DataLayer::instance().query(key, []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); }));
        return result.data.isArray();
    }

    // Request ids the fake server still holds as pending; tests change them to act as another
    // client.
    QList<qint64> received{31};
    QList<qint64> sent{32};
    QHash<qint64, qint64> users{{31, 12}, {32, 13}}; // request id: the other party
    QWidget host;
    int conversationReloads = 0;
    // The reload provider is replaced by a counter, so tests can tell which actions ask for the
    // conversations to be reloaded. The counter is declared first and therefore outlives the
    // container that refers to it.
    ProviderContainer container{{conversationListReloadProvider.overrideWithValue([this] { ++conversationReloads; }),
                                 signedInUserIdProvider.overrideWithValue(std::optional<qint64>(1))}};
};

// F5 reloads the shown tab, from its failed view too, and only that tab.
TEST_F(FriendRequestsScreenTest, F5OnAFailedTabReloadsThatTab)
{
    // Registered before the screen opens, so the very first load of this tab fails while the sent
    // tab loads normally.
    backend.route("GET", "/friends/requests/received",
                  FakeReply::json(FakeRecords::errorBody("DOWN", QStringLiteral("服务暂不可用")), 503));
    FriendRequestsScreen *screen = openLoaded();
    ASSERT_EQ(screen->bodyKind(RequestsTab::received), QStringLiteral("error"));
    // Baselines taken after the first load. These two locals hide the fixture's lists of the same
    // names.
    const auto received = backend.requestsTo("GET", "/friends/requests/received").size();
    const auto sent = backend.requestsTo("GET", "/friends/requests/sent").size();

    // Replaces the failing route with the general one, so the reload can succeed. The answer no
    // longer comes from the fixture's received list, and the test only needs it to be a list.
    installSocialRoutes(backend);
    clock.advance(std::chrono::seconds(31));
    screen->setFocus();
    QTest::keyClick(screen, Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return screen->bodyKind(RequestsTab::received) == QLatin1String("list"); }));
    EXPECT_EQ(backend.requestsTo("GET", "/friends/requests/received").size(), received + 1);
    EXPECT_EQ(backend.requestsTo("GET", "/friends/requests/sent").size(), sent);
}

// The user switches between the light and dark looks while the requests show:
// the rows' pills take the new look's colours, as rows built in it would.
TEST_F(FriendRequestsScreenTest, TheRowsPillsTakeALookInstalledWhileTheyShow)
{
    const auto install = [](ThemeMode mode) {
        AppColors::syncThemeMode(mode);
        installAppLook();
    };
    install(ThemeMode::Light);
    FriendRequestsScreen *screen = openLoaded();
    PillActionButton *reject = button(screen, RequestsTab::received, 0, QStringLiteral("拒绝"));
    PillActionButton *accept = button(screen, RequestsTab::received, 0, QStringLiteral("接受"));
    ASSERT_TRUE(reject && accept);
    // Dark comes first because the rows were built in light, so each pass is a real change of
    // look.
    for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
        SCOPED_TRACE(mode == ThemeMode::Dark ? "dark" : "light");
        const QColor before = AppColors::textSecondary();
        install(mode);
        // Without this the colour checks below could pass on pills that never changed.
        ASSERT_NE(AppColors::textSecondary(), before) << "the looks differ";
        EXPECT_EQ(reject->color(), AppColors::textSecondary());
        EXPECT_EQ(accept->color(), AppColors::accent());
    }
}

// Follows one accept from click to final state: the id is in processing while the request is out,
// further clicks are ignored, and then the row, the snack bar, the conversation reload and the
// cache are checked.
TEST_F(FriendRequestsScreenTest, AcceptingRemovesTheRequestOnceTheServerAgreed)
{
    FriendRequestsScreen *screen = openLoaded();
    ASSERT_EQ(screen->bodyKind(RequestsTab::received), QStringLiteral("list"));
    EXPECT_TRUE(cached(FriendRequestsScreen::receivedCacheKey));

    PillActionButton *accept = button(screen, RequestsTab::received, 0, QStringLiteral("接受"));
    PillActionButton *reject = button(screen, RequestsTab::received, 0, QStringLiteral("拒绝"));
    ASSERT_TRUE(accept && reject);
    accept->click();
    // Checked straight after the click, before the test waits for anything, so the id must be
    // marked at once and not when the answer arrives.
    EXPECT_TRUE(screen->processing().contains(31));
    accept->click();
    reject->click(); // neither runs while the accept is in flight
    ASSERT_TRUE(waitUntil([&] { return screen->processing().isEmpty(); }));

    EXPECT_EQ(backend.requestsTo("POST", "/friends/request/31/accept").size(), 1);
    EXPECT_TRUE(backend.requestsTo("POST", "/friends/request/31/reject").isEmpty());
    EXPECT_TRUE(screen->items(RequestsTab::received).isEmpty());
    EXPECT_EQ(screen->bodyKind(RequestsTab::received), QStringLiteral("empty"));
    EXPECT_EQ(snackText(screen), QStringLiteral("已添加 用户12 为好友"));
    EXPECT_EQ(conversationReloads, 1);
    // Waited for separately, as the entry may be dropped after processing empties. The sent entry
    // must survive, since accepting changes only the received list.
    ASSERT_TRUE(waitUntil([&] { return !cached(FriendRequestsScreen::receivedCacheKey); }));
    EXPECT_TRUE(cached(FriendRequestsScreen::sentCacheKey));
}

// Runs both actions on one screen. Neither makes a friend, so unlike accepting they must leave the
// conversation reload count at 0.
TEST_F(FriendRequestsScreenTest, RejectAndWithdrawEachTouchOnlyTheirOwnList)
{
    FriendRequestsScreen *screen = openLoaded();
    button(screen, RequestsTab::received, 0, QStringLiteral("拒绝"))->click();
    ASSERT_TRUE(waitUntil([&] { return screen->items(RequestsTab::received).isEmpty(); }));
    EXPECT_EQ(snackText(screen), QStringLiteral("已拒绝"));

    // click() acts on the widget directly, so the sent tab need not be the one showing.
    button(screen, RequestsTab::sent, 0, QStringLiteral("取消"))->click();
    ASSERT_TRUE(waitUntil([&] { return screen->items(RequestsTab::sent).isEmpty(); }));
    EXPECT_EQ(backend.requestsTo("DELETE", "/friends/request/32").size(), 1);
    EXPECT_EQ(snackText(screen), QStringLiteral("已取消"));
    EXPECT_EQ(conversationReloads, 0);
}

// The server refuses but still lists request 31, so the row has to stay and be usable again.
// Compare the tests where the request was answered elsewhere: there the server's list is empty and
// the row goes.
TEST_F(FriendRequestsScreenTest, ARefusedActionKeepsTheRequestAndEnablesItsButtons)
{
    backend.route("POST", "/friends/request/*",
                  FakeReply::json(FakeRecords::errorBody("ALREADY_FRIENDS", "你们已经是好友"), 400));
    FriendRequestsScreen *screen = openLoaded();
    button(screen, RequestsTab::received, 0, QStringLiteral("接受"))->click();
    ASSERT_TRUE(waitUntil([&] { return screen->processing().isEmpty(); }));
    EXPECT_EQ(screen->items(RequestsTab::received).size(), 1);
    EXPECT_EQ(snackText(screen), QStringLiteral("你们已经是好友"));
    QCoreApplication::processEvents();
    // The pill is looked up again and not kept from before, so the check holds even if the row was
    // rebuilt.
    EXPECT_FALSE(button(screen, RequestsTab::received, 0, QStringLiteral("接受"))->isLoading());
}

TEST_F(FriendRequestsScreenTest, ReopeningShowsTheCachedRequestsAtOnceThenTheServersAnswer)
{
    // The first screen is opened only to fill the cache and is then deleted, so the second can get
    // its rows from nowhere but the cache while the server's answer is held.
    delete openLoaded();
    backend.route("GET", "/friends/requests/received",
                  FakeReply::json(FakeRecords::errorBody("SERVER_ERROR", "服务繁忙"), 500).held());
    FriendRequestsScreen *screen = openScreen();
    // Both conditions matter: the tab is no longer loading although its request is still waiting,
    // so the rows shown are the cached ones.
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(RequestsTab::received) && backend.heldCount() == 1; }));
    EXPECT_EQ(screen->bodyKind(RequestsTab::received), QStringLiteral("list"));
    EXPECT_EQ(screen->items(RequestsTab::received).first().id, 31);

    backend.releaseHeld(); // a failure replaces the cached list with the error view
    ASSERT_TRUE(waitUntil([&] { return screen->bodyKind(RequestsTab::received) == QLatin1String("error"); }));
    EXPECT_EQ(screen->error(RequestsTab::received), QStringLiteral("服务繁忙"));
    // The failure belongs to the received tab alone and must not spread.
    EXPECT_EQ(screen->bodyKind(RequestsTab::sent), QStringLiteral("list"));
}

TEST_F(FriendRequestsScreenTest, OddRequestsReadWithoutFailing)
{
    // Three malformed entries: 41 has no user, 42 has a string where the user object belongs, and
    // 7 is not an object at all. They are expected to read as no user, a user with an empty name,
    // and id 0, with none of them dropped.
    backend.route("GET", "/friends/requests/received",
                  FakeReply::json(QJsonObject{{"requests", QJsonArray{request(41, QJsonValue::Undefined),
                                                                      request(42, QStringLiteral("x")), 7}}}));
    // A bare array in place of the usual object with a requests key.
    backend.route("GET", "/friends/requests/sent", FakeReply::json(QJsonArray{request(43, FakeRecords::user(5))}));
    FriendRequestsScreen *screen = openLoaded();

    const QList<FriendRequestItem> &received = screen->items(RequestsTab::received);
    ASSERT_EQ(received.size(), 3);
    EXPECT_FALSE(received.at(0).user);
    EXPECT_TRUE(received.at(1).user && received.at(1).user->username.isEmpty());
    EXPECT_EQ(received.at(2).id, 0);
    auto *unknown = qobject_cast<UserListRow *>(screen->list(RequestsTab::received)->rowWidget(0));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->titleLabel()->text(), QStringLiteral("未知用户"));
    EXPECT_EQ(unknown->handleLabel()->text(), QStringLiteral("@unknown"));

    // A sent answer that is not a map gives an empty tab and caches nothing.
    EXPECT_EQ(screen->bodyKind(RequestsTab::sent), QStringLiteral("empty"));
    EXPECT_FALSE(cached(FriendRequestsScreen::sentCacheKey));
}

TEST_F(FriendRequestsScreenTest, SentRowsSayTheyWaitForTheOtherSide)
{
    FriendRequestsScreen *screen = openLoaded();
    auto *row = qobject_cast<UserListRow *>(screen->list(RequestsTab::sent)->rowWidget(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("用户13"));
    // Only the ending is compared, so the test does not depend on the text before it.
    EXPECT_TRUE(row->detailLabel()->text().endsWith(QStringLiteral(" · 等待对方确认")));
}

// A request answered elsewhere (in another client) is refused here: the
// refusal says why, and the row leaves the list with the badge, which read
// the same list from the server.
TEST_F(FriendRequestsScreenTest, ARequestAnsweredElsewhereLeavesTheListWithItsBadge)
{
    FriendRequestsScreen *screen = openLoaded();
    // The badge's provider loads on its own. It has to reach 1 before the server's list is
    // emptied, or the final count of 0 would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return container.read(pendingFriendRequestsProvider).count() == 1; }));
    ASSERT_EQ(screen->items(RequestsTab::received).size(), 1);

    // The screen still shows 31, but the route can no longer remove it and so answers with the
    // 400.
    received.clear(); // accepted in another client
    testing_support::clickThroughWindow(button(screen, RequestsTab::received, 0, QStringLiteral("接受")));

    ASSERT_TRUE(waitUntil([&] { return screen->items(RequestsTab::received).isEmpty(); }));
    EXPECT_EQ(screen->bodyKind(RequestsTab::received), QStringLiteral("empty"));
    EXPECT_EQ(snackText(screen), QStringLiteral("该好友申请已处理"));
    EXPECT_EQ(container.read(pendingFriendRequestsProvider).count(), 0);
}

// The same for a sent request withdrawn too late: the other side answered it.
TEST_F(FriendRequestsScreenTest, ASentRequestAnsweredElsewhereLeavesTheSentList)
{
    FriendRequestsScreen *screen = openLoaded();
    // Brings the sent tab to the front first, because the click below goes through the window and
    // not straight to the pill.
    screen->tabBar()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    sent.clear();
    testing_support::clickThroughWindow(button(screen, RequestsTab::sent, 0, QStringLiteral("取消")));
    ASSERT_TRUE(waitUntil([&] { return screen->items(RequestsTab::sent).isEmpty(); }));
    EXPECT_EQ(screen->bodyKind(RequestsTab::sent), QStringLiteral("empty"));
    EXPECT_EQ(snackText(screen), QStringLiteral("该好友申请已处理"));
}

// A request that arrives while the list is open (its notification shows)
// joins the list, as it joins the badge.
TEST_F(FriendRequestsScreenTest, ARequestArrivingWhileTheListIsOpenShowsInIt)
{
    FriendRequestsScreen *screen = openLoaded();
    ASSERT_TRUE(waitUntil([&] { return container.read(pendingFriendRequestsProvider).count() == 1; }));
    // Both edits come before the notification, so that a read it sets off already finds request
    // 35. Prepending puts it in row 0, and the users entry names user 14; without it the fallback
    // would be user 12.
    received.prepend(35);
    users.insert(35, 14);
    // The notifier is given only 9035, which is not the request's id, so request 35 and its user
    // can reach the screen only by reading the server's list again.
    container.readNotifier(pendingFriendRequestsProvider).followRequestNotifications({9035});

    ASSERT_TRUE(waitUntil([&] { return screen->items(RequestsTab::received).size() == 2; }));
    EXPECT_EQ(screen->items(RequestsTab::received).first().id, 35);
    EXPECT_EQ(container.read(pendingFriendRequestsProvider).count(), 2);
    auto *row = qobject_cast<UserListRow *>(screen->list(RequestsTab::received)->rowWidget(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("用户14"));
}

} // namespace
