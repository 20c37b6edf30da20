/*
 * Checks how BlockedUsersNotifier reads the server's list of blocked users and how loads and
 * unblocks that overlap change its state. List and unblock requests wait in separate queues of the
 * scripted api, so a test can answer them in whichever order it wants to examine. A test reads the
 * outcome from the task's result, from the notifier's state, or from both. Most of the care goes
 * to late answers, which must neither replace newer data nor bring back a user who was just
 * unblocked.
 */
#include "providers/blocking/blocked_users_notifier.h"

#include "scripted_block_api.h"
#include "support/fake_backend/wait_until.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using testing_support::start;
using testing_support::waitDone;
using testing_support::waitUntil;

namespace {

QJsonObject user(qint64 id)
{
    // The username is filled in as text because a field of the wrong type fails the whole load, as
    // the mistyped case below shows.
    return {{"id", id}, {"username", QStringLiteral("u%1").arg(id)}};
}

// start() watches tasks with a value.
QCoro::Task<bool> ended(QCoro::Task<> task)
{
    // The task is taken by value, so it lives in this coroutine for as long as the wait lasts.
    co_await std::move(task);
    co_return true;
}

QList<qint64> idsOf(const BlockedUsersState &state)
{
    QList<qint64> ids;
    for (const User &user : state.users)
        ids.append(user.id);
    return ids;
}

class BlockedUsersNotifierTest : public ::testing::Test {
protected:
    // A notifier whose first load was answered with users 1, 2 and 3.
    std::unique_ptr<BlockedUsersNotifier> loadedNotifier()
    {
        auto notifier = std::make_unique<BlockedUsersNotifier>(api);
        // The constructor has already asked for the list, so a request is waiting here without a
        // call to load(). That first load gives the test no task to wait for, hence the wait on
        // isLoading.
        ScriptedBlockApi::answer(api.lists, QJsonArray{user(1), user(2), user(3)});
        EXPECT_TRUE(waitUntil([&] { return !notifier->state().isLoading; }));
        return notifier;
    }

    ScriptedBlockApi api;
};

TEST_F(BlockedUsersNotifierTest, LoadReadsEveryAnswerShapeAndNamesEveryFailure)
{
    const QJsonArray nested{QJsonObject{{"user", user(1)}}, QJsonObject{{"user", user(2)}}};
    const QJsonArray bare{user(1), user(2)};
    struct Case {
        const char *what;
        std::function<void(QList<ScriptedBlockApi::Call> &)> reply;
        QList<qint64> users;
        std::optional<QString> error;
    };
    // An answer without a known key counts as an empty list, while a known key holding the wrong
    // type is an error. Elements that are no maps are dropped one by one, but a map with a
    // mistyped field fails the load as a whole.
    const Case cases[] =
        {
            {"blocks holding user maps",
             [&](auto &c) {
        ScriptedBlockApi::answer(c, QJsonObject{{"blocks", nested}});
             },
             {1, 2},
             std::nullopt},
            {"a bare list of users", [&](auto &c) { ScriptedBlockApi::answer(c, bare); }, {1, 2}, std::nullopt},
            {"blocked_users wins over users",
             [&](auto &c) {
        // User 9 sits under the losing key, so reading the keys in the wrong order would show {9}
        // and not {1, 2}.
        ScriptedBlockApi::answer(c, QJsonObject{{"blocked_users", bare}, {"users", QJsonArray{user(9)}}});
             },
             {1, 2},
             std::nullopt},
               {"the list as JSON text",
                [&](auto &c) {
        ScriptedBlockApi::answer(c, QString::fromUtf8(QJsonDocument(bare).toJson(QJsonDocument::Compact)));
                },
                {1, 2},
                std::nullopt},
        {"elements that are not maps are skipped",
         [&](auto &c) {
        // The number and the string are left out without an error, which leaves user 1.
        ScriptedBlockApi::answer(c, QJsonArray{user(1), 7, QStringLiteral("x")});
         },
         {1},
         std::nullopt},
        {"a map without the keys",
         [&](auto &c) {
        ScriptedBlockApi::answer(c, QJsonObject{{"total", 0}});
         },
         {},
         std::nullopt},
        {"users that is not a list",
         [&](auto &c) {
        ScriptedBlockApi::answer(c, QJsonObject{{"users", 5}});
         },
         {},
         QStringLiteral("网络错误，请稍后重试")},
        {"a mistyped user field",
         [&](auto &c) {
        // Reported with the same message as a transport error, so a malformed answer does not show
        // as an empty list.
        ScriptedBlockApi::answer(c, QJsonArray{QJsonObject{{"id", 1}, {"username", 5}}});
         },
         {},
         QStringLiteral("网络错误，请稍后重试")},
        {"a refusal with its message",
         [&](auto &c) { ScriptedBlockApi::refuse(c, QStringLiteral("请先登录")); },
         {},
         QStringLiteral("请先登录")},
        {"a refusal without a message",
         [&](auto &c) { ScriptedBlockApi::refuse(c, std::nullopt); },
         {},
         QStringLiteral("加载失败")},
        {"a transport error", [&](auto &c) { ScriptedBlockApi::fail(c); }, {}, QStringLiteral("网络错误，请稍后重试")},
        };
    for (const Case &c : cases) {
        // A new notifier for each case, because a failed load keeps the users already shown and
        // would carry them from one case into the next.
        BlockedUsersNotifier notifier(api);
        EXPECT_TRUE(notifier.state().isLoading) << c.what;
        c.reply(api.lists);
        ASSERT_TRUE(waitUntil([&] { return !notifier.state().isLoading; })) << c.what;
        EXPECT_EQ(idsOf(notifier.state()), c.users) << c.what;
        EXPECT_EQ(notifier.state().error, c.error) << c.what;
    }
}

TEST_F(BlockedUsersNotifierTest, OnlyTheNewestLoadChangesTheStateAndAFailedReloadKeepsTheUsers)
{
    auto notifier = loadedNotifier();
    auto older = start(ended(notifier->load()));
    // Starting this load makes the older one stale although its request is still waiting; requests
    // are answered oldest first.
    auto newer = start(ended(notifier->load()));
    ScriptedBlockApi::answer(api.lists, QJsonArray{user(1)}); // the older load's late answer
    ASSERT_TRUE(waitDone(older));
    EXPECT_EQ(idsOf(notifier->state()), (QList<qint64>{1, 2, 3}));
    // The stale answer must leave the loading flag alone too, since the newer load is still
    // waiting.
    EXPECT_TRUE(notifier->state().isLoading);
    ScriptedBlockApi::fail(api.lists);
    ASSERT_TRUE(waitDone(newer));
    // The error is set beside the old list, so a failed reload still leaves users 1, 2 and 3 to
    // show.
    EXPECT_EQ(idsOf(notifier->state()), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(notifier->state().error, QStringLiteral("网络错误，请稍后重试"));
    EXPECT_FALSE(notifier->state().isLoading);
}

TEST_F(BlockedUsersNotifierTest, AUserUnblockedWhileALoadWaitsDoesNotComeBack)
{
    auto notifier = loadedNotifier();
    // Asked before the unblock, so its answer may still list user 2. The server's {1, 2, 3} has to
    // be shown as {1, 3}.
    auto reload = start(ended(notifier->load()));
    auto unblocking = start(notifier->unblock(2));
    ScriptedBlockApi::answer(api.unblocks);
    ASSERT_TRUE(waitDone(unblocking));
    ScriptedBlockApi::answer(api.lists, QJsonArray{user(1), user(2), user(3)});
    ASSERT_TRUE(waitDone(reload));
    EXPECT_EQ(idsOf(notifier->state()), (QList<qint64>{1, 3}));

    // A load that starts after the unblock shows what the server answers.
    auto later = start(ended(notifier->load()));
    // User 2 is back in this answer and has to be shown, so an unblock may only filter loads that
    // were already waiting, not later ones.
    ScriptedBlockApi::answer(api.lists, QJsonArray{user(1), user(2)});
    ASSERT_TRUE(waitDone(later));
    EXPECT_EQ(idsOf(notifier->state()), (QList<qint64>{1, 2}));
}

TEST_F(BlockedUsersNotifierTest, UnblockRunsOncePerUserAndKeepsTheUserOnFailure)
{
    auto notifier = loadedNotifier();
    auto first = start(notifier->unblock(2));
    // The mark is set as soon as unblock is called, before any answer, and it is what turns the
    // second call away.
    EXPECT_TRUE(notifier->state().unblockingUserIds.contains(2));
    auto second = start(notifier->unblock(2));
    // The second call ends while the first still waits, and unblockedIds shows that it sent
    // nothing.
    ASSERT_TRUE(waitDone(second));
    EXPECT_EQ(second->result(), BlockActionResult::failed(QStringLiteral("操作进行中")));
    EXPECT_EQ(api.unblockedIds, (QList<qint64>{2}));

    // Without a message from the server, a default text goes to both the result and actionError.
    ScriptedBlockApi::refuse(api.unblocks, std::nullopt);
    ASSERT_TRUE(waitDone(first));
    EXPECT_EQ(first->result(), BlockActionResult::failed(QStringLiteral("取消屏蔽失败")));
    EXPECT_EQ(idsOf(notifier->state()), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(notifier->state().actionError, QStringLiteral("取消屏蔽失败"));
    // The mark has to go after a failure as well, or the next attempt would be turned down as
    // still in progress.
    EXPECT_TRUE(notifier->state().unblockingUserIds.isEmpty());

    auto failing = start(notifier->unblock(2));
    ScriptedBlockApi::fail(api.unblocks);
    ASSERT_TRUE(waitDone(failing));
    EXPECT_EQ(failing->result(), BlockActionResult::failed(QStringLiteral("网络错误，请稍后重试")));
    EXPECT_EQ(idsOf(notifier->state()), (QList<qint64>{1, 2, 3}));

    auto succeeding = start(notifier->unblock(2));
    EXPECT_FALSE(notifier->state().actionError); // a new unblock clears the last failure
    ScriptedBlockApi::answer(api.unblocks);
    ASSERT_TRUE(waitDone(succeeding));
    EXPECT_EQ(succeeding->result(), BlockActionResult::succeeded());
    EXPECT_EQ(idsOf(notifier->state()), (QList<qint64>{1, 3}));

    // User 42 is not in the list. The request is sent all the same, its success is passed on, and
    // the shown users stay as they are.
    auto notListed = start(notifier->unblock(42));
    ScriptedBlockApi::answer(api.unblocks);
    ASSERT_TRUE(waitDone(notListed));
    EXPECT_TRUE(notListed->result().success);
    EXPECT_EQ(idsOf(notifier->state()), (QList<qint64>{1, 3}));
}

} // namespace
