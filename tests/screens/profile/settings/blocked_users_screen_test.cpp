/*
 * Tests the screen that lists blocked users, with a fake backend behind it and a provider
 * container attached to its host widget. The screen reports what its body shows as a word such as
 * progress, list, empty or error, and the tests wait for that word before touching rows. Rows may
 * be rebuilt when the list changes, so a button is looked up by row each time it is needed. The
 * list itself lives in the container, which lets tests compare it with the rows and with the
 * requests the backend received.
 */
#include "screens/profile/settings/blocked_users_screen.h"

#include "platform/providers/provider_container.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/elided_label.h"
#include "providers/auth/account_scope.h"
#include "providers/blocking/block_cleanup_hooks.h"
#include "providers/blocking/blocking_providers.h"
#include "providers/conversations/conversations_notifier.h"
#include "services/api/chat/chat_service.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"
#include "support/window_input.h"
#include "widgets/pill_action_button.h"
#include "widgets/states/error_state_widget.h"
#include "widgets/user_list_row.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

// Signs user 1 in by overriding the provider of the user id, so no login has to run. Tests replace
// single account routes after SetUp and install the whole set again when the server should
// recover.
class BlockedUsersScreenTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installAccountRoutes(backend);
        host.resize(400, 800);
        container.attachTo(&host);
    }

    // A screen under the container, shown, with its list built.
    BlockedUsersScreen *openScreen()
    {
        auto *screen = new BlockedUsersScreen(&host);
        screen->resize(400, 800);
        host.show();
        screen->show();
        return screen;
    }

    // Null when the row has not been built, which is why tests let the list lay itself out before
    // they press a button.
    PillActionButton *unblockButton(BlockedUsersScreen *screen, int row)
    {
        QWidget *widget = screen->list()->rowWidget(row);
        return widget ? widget->findChild<PillActionButton *>() : nullptr;
    }

    QString snackText(QWidget *screen)
    {
        SnackBar *bar = SnackBarHost::of(screen).current();
        return bar ? bar->text() : QString();
    }

    QWidget host;
    // A block here cleans up nothing else: only the list is under test.
    ProviderContainer container{{signedInUserIdProvider.overrideWithValue(1),
                                 blockCleanupHooksProvider.overrideWithValue(BlockCleanupHooks{})}};
};

TEST_F(BlockedUsersScreenTest, UnblockingRemovesTheRowUntilTheListIsEmpty)
{
    BlockedUsersScreen *screen = openScreen();
    // Read before any event has been processed, so the load cannot have finished and the progress
    // view must be the first thing shown.
    EXPECT_EQ(screen->bodyKind(), QStringLiteral("progress"));
    ASSERT_TRUE(waitUntil([&] { return screen->bodyKind() == QLatin1String("list"); }));
    // The body turns into a list before its rows exist; handling the pending events gives the list
    // the chance to build them.
    QCoreApplication::processEvents();
    auto *first = qobject_cast<UserListRow *>(screen->list()->rowWidget(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->titleLabel()->text(), QStringLiteral("用户9"));
    EXPECT_EQ(first->handleLabel()->text(), QStringLiteral("@user9"));

    PillActionButton *button = unblockButton(screen, 0);
    ASSERT_NE(button, nullptr);
    button->click();
    // Rows are recycled on every change: look the row's button up again.
    button = unblockButton(screen, 0);
    EXPECT_TRUE(button->isLoading());
    button->click(); // a second press while the first runs sends nothing
    // Waits on the provider and not on the row, since the user leaves the list only after the
    // server has answered.
    ASSERT_TRUE(waitUntil([&] { return container.read(blockedUsersProvider).users.size() == 1; }));
    // Both presses fell on user 9, and one request shows that the loading button ignored the
    // second.
    EXPECT_EQ(backend.requestsTo("DELETE", "/blocks/9").size(), 1);
    EXPECT_EQ(snackText(screen), QStringLiteral("已取消屏蔽 用户9"));

    // User 10 has moved up to row 0. Removing this last user must change the body to the empty
    // view and not leave a list without rows.
    unblockButton(screen, 0)->click();
    ASSERT_TRUE(waitUntil([&] { return screen->bodyKind() == QLatin1String("empty"); }));
    EXPECT_EQ(snackText(screen), QStringLiteral("已取消屏蔽 用户10"));
}

TEST_F(BlockedUsersScreenTest, AFailedUnblockKeepsTheRowAndSaysWhy)
{
    // The pattern covers any user id, so the request for user 9 in the first row meets the
    // refusal.
    backend.route("DELETE", "/blocks/*", FakeReply::json(FakeRecords::errorBody("NOT_FOUND", "未屏蔽该用户"), 404));
    BlockedUsersScreen *screen = openScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->bodyKind() == QLatin1String("list"); }));
    QCoreApplication::processEvents();
    unblockButton(screen, 0)->click();
    ASSERT_TRUE(waitUntil([&] { return !snackText(screen).isEmpty(); }));
    EXPECT_EQ(snackText(screen), QStringLiteral("未屏蔽该用户"));
    // Both users are still there: a row may go only after the server has agreed.
    EXPECT_EQ(container.read(blockedUsersProvider).users.size(), 2);
    // The button must stop loading after the failure, or the user could not try again. It is
    // looked up in each round because the row may be rebuilt meanwhile.
    ASSERT_TRUE(waitUntil([&] { return !unblockButton(screen, 0)->isLoading(); }));
}

TEST_F(BlockedUsersScreenTest, AFailedFirstLoadOffersARetryAndASecondOpeningReusesTheList)
{
    backend.route("GET", "/blocks", FakeReply::json(FakeRecords::errorBody("SERVER_ERROR", "服务繁忙"), 500));
    BlockedUsersScreen *screen = openScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->bodyKind() == QLatin1String("error"); }));

    // Puts the working list route back in place of the failing one, so the retry can succeed.
    installAccountRoutes(backend);
    // Moves the clock past the time during which an earlier answer is shared, so that the retry
    // reaches the backend.
    clock.advance(std::chrono::seconds(31));
    qobject_cast<ErrorStateWidget *>(screen->body())->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->bodyKind() == QLatin1String("list"); }));
    // One request that failed and one from the retry.
    EXPECT_EQ(backend.requestsTo("GET", "/blocks").size(), 2);

    // The screen goes but the container stays, and with it the loaded list. The next screen must
    // therefore show the list at once, without passing through the progress view.
    delete screen;
    BlockedUsersScreen *again = openScreen();
    EXPECT_EQ(again->bodyKind(), QStringLiteral("list"));
    QCoreApplication::processEvents();
    // Counted after the pending events have run, so that a load started by opening the screen
    // would show up here as a third request.
    EXPECT_EQ(backend.requestsTo("GET", "/blocks").size(), 2);
}

// The list can always be brought up to date: F5 on its empty view asks
// again, and a block made elsewhere shows in it without asking.
TEST_F(BlockedUsersScreenTest, F5OnTheEmptyViewReloadsAndABlockMadeElsewhereJoinsTheList)
{
    backend.route("GET", "/blocks", FakeReply::json(QJsonObject{{"blocked_users", QJsonArray()}, {"total", 0}}));
    BlockedUsersScreen *screen = openScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->bodyKind() == QLatin1String("empty"); }));
    // Noted before F5, so the later check counts only what the key press caused.
    const auto asked = backend.requestsTo("GET", "/blocks").size();

    installAccountRoutes(backend);
    clock.advance(std::chrono::seconds(31));
    // Gives the screen the focus although its empty view has no row to hold it, as F5 has to work
    // there too.
    screen->setFocus();
    QTest::keyClick(screen, Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return screen->bodyKind() == QLatin1String("list"); }));
    EXPECT_EQ(backend.requestsTo("GET", "/blocks").size(), asked + 1);
    // Serves as the old count and as the index of the new row, because rows count from 0: with 2
    // users listed, the added one appears at row 2.
    const int listed = int(container.read(blockedUsersProvider).users.size());

    // Another screen blocks user 42: the list learns of it from the server.
    QJsonArray users;
    // The new answer repeats the users already listed and adds user 42, so the list must grow by
    // exactly one whoever was in it before.
    for (const User &user : container.read(blockedUsersProvider).users)
        users.append(user.toJson());
    users.append(FakeRecords::user(42));
    backend.route("GET", "/blocks", FakeReply::json(QJsonObject{{"blocked_users", users}, {"total", users.size()}}));
    clock.advance(std::chrono::seconds(31));
    // Goes through the coordinator and not through the open screen, as a block on another screen
    // would.
    const BlockActionResult blocked = testing_support::await(container.read(blockCoordinatorProvider)->blockUser(42));
    EXPECT_TRUE(blocked.success) << blocked.message.value_or(QString()).toStdString();
    ASSERT_TRUE(waitUntil([&] { return int(container.read(blockedUsersProvider).users.size()) == listed + 1; }));
    EXPECT_TRUE(waitUntil([&] { return screen->list()->rowWidget(listed) != nullptr; }));
}

// The block took the user's chat out of the conversation list; the unblock
// brings it back at once, as the server still lists it.
TEST_F(BlockedUsersScreenTest, UnblockingBringsTheUsersChatBackToTheConversationList)
{
    // Conversation 40 is with user 9, who is on the block list, and 41 with user 3, who is not.
    // The reply never changes, so any difference in what is listed is made on the client.
    backend.route("GET", "/chat/sessions",
                  FakeReply::json(QJsonObject{{"conversations", QJsonArray{FakeRecords::conversation(40, 9),
                                                                           FakeRecords::conversation(41, 3)}}}));
    // Loading and forgetting go to the real chat service, so the conversations pass through the
    // fake backend like the rest.
    ConversationsNotifier::Services chats;
    chats.getConversations = [] { return ChatService::instance().getConversations(); };
    chats.forgetServerList = [] { ChatService::instance().forgetConversations(); };
    // A container of its own, as the fixture's does not override the conversation services. It is
    // attached to the same host before the screen opens, so the screen works on this one.
    ProviderContainer withChats{{signedInUserIdProvider.overrideWithValue(1),
                                 blockCleanupHooksProvider.overrideWithValue(BlockCleanupHooks{}),
                                 conversationsServicesProvider.overrideWithValue(chats)}};
    withChats.attachTo(&host);
    // Reads the ids in list order at each call, so the checks below cover both which chats are
    // listed and their order.
    const auto listed = [&withChats] {
        QList<qint64> ids;
        for (const Conversation &conversation : withChats.read(conversationsProvider).conversations)
            ids.append(conversation.id);
        return ids;
    };
    testing_support::await(withChats.readNotifier(conversationsProvider).loadConversations());
    BlockedUsersScreen *screen = openScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->bodyKind() == QLatin1String("list"); }));
    // The server still sends 40 and 41. Once the block list is known, the chat with user 9 is
    // taken out and only 41 is left.
    ASSERT_TRUE(waitUntil([&] { return listed() == QList<qint64>{41}; })) << "user 9 is blocked";

    QCoreApplication::processEvents();
    testing_support::clickThroughWindow(unblockButton(screen, 0));
    ASSERT_TRUE(waitUntil([&] { return withChats.read(blockedUsersProvider).users.size() == 1; }));
    // Chat 40 has to return to its place before 41, not be added at the end.
    EXPECT_TRUE(waitUntil([&] { return listed() == QList<qint64>{40, 41}; }));
}

} // namespace
