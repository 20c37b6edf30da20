/*
 * Drives BlockCoordinator::blockUser against a scripted api and checks what is cleaned up
 * afterwards and what the caller gets back. A started block waits in api.blocks until the test
 * answers, refuses or fails it, so each test decides when the task goes on. The clean-up steps all
 * write into one journal, which turns the order across separate callbacks into a single list
 * comparison. The conversation ids one step answers feed both the message entries that follow it
 * and the result.
 */
#include "providers/blocking/block_coordinator.h"

#include "scripted_block_api.h"
#include "support/fake_backend/wait_until.h"

#include <QStringList>

#include <gtest/gtest.h>

using testing_support::start;
using testing_support::waitDone;

namespace {

// Clean-up steps that record their calls in one journal, each failing on request.
struct RecordingSteps {
    QStringList journal;
    // Holds the first word of journal entries, so "messages" fails that step for each conversation
    // id it is called with.
    QStringList failing;
    QList<qint64> conversations{11, 12};

    void enter(const QString &entry)
    {
        // Journaled before the throw, so a step that fails still shows as having been called.
        // "messages 11" is cut at the first space and "messages" is looked up in failing.
        journal.append(entry);
        if (failing.contains(entry.section(QLatin1Char(' '), 0, 0)))
            throw std::runtime_error("step failed");
    }

    BlockCoordinator::Steps steps()
    {
        // The lambdas keep a pointer to this object, so it has to stay in place while they can
        // still be called. Captures of a coroutine lambda live in the lambda and not in the
        // coroutine, so a co_await put before enter() would also need the lambda to be still alive
        // afterwards.
        BlockCoordinator::Steps s;
        s.removeFeedPostsByUser = [this](qint64 id) -> QCoro::Task<> {
            enter(QStringLiteral("feed %1").arg(id));
            co_return;
        };
        s.removeCommentsByUser = [this](qint64 id) { enter(QStringLiteral("comments %1").arg(id)); };
        s.removeDirectConversationsWithUser = [this](qint64 id) -> QCoro::Task<QList<qint64>> {
            enter(QStringLiteral("conversations %1").arg(id));
            co_return QList<qint64>(conversations); // QCoro moves from a named value
        };
        s.invalidateConversationMessages = [this](qint64 id) { enter(QStringLiteral("messages %1").arg(id)); };
        s.invalidateUserProfile = [this](qint64 id) -> QCoro::Task<> {
            enter(QStringLiteral("profile %1").arg(id));
            co_return;
        };
        return s;
    }
};

class BlockCoordinatorTest : public ::testing::Test {
protected:
    BlockActionResult block(qint64 userId)
    {
        // The block has to be started first, because the answer goes to a call already waiting in
        // api.blocks. A function that returns a value cannot use ASSERT_TRUE, hence the
        // EXPECT_TRUE on the wait.
        auto running = start(coordinator->blockUser(userId));
        ScriptedBlockApi::answer(api.blocks);
        EXPECT_TRUE(waitDone(running));
        return running->result();
    }

    ScriptedBlockApi api;
    RecordingSteps recording;
    // Declared last because it is built from api and from steps pointing into recording; members
    // are destroyed in reverse, so both are still there when this reference goes.
    std::shared_ptr<BlockCoordinator> coordinator = BlockCoordinator::create(api, recording.steps());
};

TEST_F(BlockCoordinatorTest, ABlockCleansUpInOrderAndAnswersTheRemovedConversations)
{
    EXPECT_EQ(block(7), BlockActionResult::succeeded({11, 12}));
    EXPECT_EQ(recording.journal,
              (QStringList{"feed 7", "comments 7", "conversations 7", "messages 11", "messages 12", "profile 7"}));

    // With no conversations to answer, the message step is not called at all, yet the profile step
    // still runs and the result carries no ids.
    recording.journal.clear();
    recording.conversations.clear();
    EXPECT_EQ(block(8), BlockActionResult::succeeded());
    EXPECT_EQ(recording.journal, (QStringList{"feed 8", "comments 8", "conversations 8", "profile 8"}));
}

TEST_F(BlockCoordinatorTest, AFailedStepNeverStopsTheLaterOnes)
{
    // The server accepted the block in each of these cases, but one failed local step is enough to
    // make the whole result a failure.
    const QString partial = QStringLiteral("已屏蔽，但本地内容清理失败，请刷新后重试");
    struct Case {
        QString failing;
        QStringList journal;
    };
    // In the "messages" case the step throws for 11 and is still called for 12, so a failure has
    // to be caught per conversation and not around the whole loop.
    const Case cases[] = {
        {"feed", {"feed 7", "comments 7", "conversations 7", "messages 11", "messages 12", "profile 7"}},
        {"comments", {"feed 7", "comments 7", "conversations 7", "messages 11", "messages 12", "profile 7"}},
        // Without collected ids there is no message state to drop.
        {"conversations", {"feed 7", "comments 7", "conversations 7", "profile 7"}},
        {"messages", {"feed 7", "comments 7", "conversations 7", "messages 11", "messages 12", "profile 7"}},
        {"profile", {"feed 7", "comments 7", "conversations 7", "messages 11", "messages 12", "profile 7"}},
    };
    for (const Case &c : cases) {
        recording.journal.clear();
        // Assigning replaces the name of the previous case, so one step fails per round. The
        // coordinator is shared by the rounds, so a block that ended in failure must not keep user
        // 7 from being blocked again.
        recording.failing = {c.failing};
        EXPECT_EQ(block(7), BlockActionResult::failed(partial)) << c.failing.toStdString();
        EXPECT_EQ(recording.journal, c.journal)
            << c.failing.toStdString() << " ran: " << recording.journal.join(QStringLiteral(", ")).toStdString();
    }
}

TEST_F(BlockCoordinatorTest, ARefusedOrFailedBlockCleansNothing)
{
    struct Case {
        const char *what;
        std::function<void(QList<ScriptedBlockApi::Call> &)> reply;
        QString message;
    };
    const Case cases[] = {
        {"refused with a message", [](auto &c) { ScriptedBlockApi::refuse(c, QStringLiteral("不能屏蔽自己")); },
         QStringLiteral("不能屏蔽自己")},
        {"refused without one", [](auto &c) { ScriptedBlockApi::refuse(c, std::nullopt); }, QStringLiteral("屏蔽失败")},
        {"a transport error", [](auto &c) { ScriptedBlockApi::fail(c); }, QStringLiteral("网络错误，请稍后重试")},
    };
    for (const Case &c : cases) {
        auto running = start(coordinator->blockUser(7));
        c.reply(api.blocks);
        ASSERT_TRUE(waitDone(running)) << c.what;
        EXPECT_EQ(running->result(), BlockActionResult::failed(c.message)) << c.what;
    }
    // Nothing clears the journal inside the loop, so this one check covers all three replies.
    EXPECT_TRUE(recording.journal.isEmpty());
}

TEST_F(BlockCoordinatorTest, BlocksOfOneUserShareTheRunningOneAndOthersRunBesideIt)
{
    auto first = start(coordinator->blockUser(7));
    auto second = start(coordinator->blockUser(7));
    auto other = start(coordinator->blockUser(8));
    // Three calls reach the api as two requests, because the second call for user 7 joins the
    // first. Both requests are out before any answer arrives.
    EXPECT_EQ(api.blockedIds, (QList<qint64>{7, 8}));
    ScriptedBlockApi::answer(api.blocks);
    ScriptedBlockApi::answer(api.blocks);
    ASSERT_TRUE(waitDone(first) && waitDone(second) && waitDone(other));
    EXPECT_EQ(first->result(), BlockActionResult::succeeded({11, 12}));
    EXPECT_EQ(second->result(), first->result());
    // One "profile 7" for two callers shows that the clean-up ran once for the shared block.
    // Filtering leaves out how the other steps of the two users interleave.
    EXPECT_EQ(recording.journal.filter(QStringLiteral("profile")), (QStringList{"profile 7", "profile 8"}));

    // Once it has ended, blocking again asks the server again.
    EXPECT_TRUE(block(7).success);
    EXPECT_EQ(api.blockedIds, (QList<qint64>{7, 8, 7}));
}

TEST_F(BlockCoordinatorTest, ARunningBlockOutlivesItsCoordinator)
{
    auto running = start(coordinator->blockUser(7));
    // Drops the fixture's reference while the request is still waiting, so the running task has to
    // keep what it needs alive by itself. The api and the recording stay in the fixture.
    coordinator.reset();
    ScriptedBlockApi::answer(api.blocks);
    ASSERT_TRUE(waitDone(running));
    EXPECT_EQ(running->result(), BlockActionResult::succeeded({11, 12}));
}

} // namespace
