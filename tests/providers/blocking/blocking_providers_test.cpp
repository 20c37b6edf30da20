/*
 * Runs the blocking providers inside a real ProviderContainer against a fake HTTP backend, to
 * check how they are wired to the feed, the profile, the cache and the signed-in account. One kind
 * of container replaces the clean-up hooks with recording ones and lets a test switch accounts;
 * the other keeps the application's hooks and gives the feed a timeline of the test's own. Tests
 * read providers, block or unblock through them, then look at the recorded requests, at which
 * providers are still built and at what is left in the cache. The shared DataLayer instance is
 * emptied around each test.
 */
#include "providers/blocking/blocking_providers.h"

#include "platform/providers/provider_container.h"
#include "providers/auth/account_scope.h"
#include "providers/blocking/block_cleanup_hooks.h"
#include "providers/feed/feed_notifier.h"
#include "providers/profile/profile_notifier.h"
#include "services/api/posts/post_service.h"
#include "services/cache/data_layer.h"
#include "services/cache/sqlite_cache_store.h"
#include "services/chat/chat_message_channel.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

// The signed-in account as the tests switch it.
const StateProvider<std::optional<qint64>> testAccountProvider([](Ref &) {
    // Starts as account 1; a test switches accounts by setting this controller's state.
    return std::make_unique<StateController<std::optional<qint64>>>(std::optional<qint64>(1));
});

// Never connected and answering an empty string to a send, which is enough for building a
// ProfileNotifier.
class SilentChannel final : public ChatMessageChannel {
public:
    bool isConnected() const override { return false; }
    QCoro::Task<QString> sendMessage(qint64, QString, std::optional<QString>, QString, std::optional<qint64>,
                                     std::optional<QString>, std::optional<qint64>, QString) override
    {
        co_return QString();
    }
};

class BlockingProvidersTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        // The base goes first, since the account routes are added to its backend.
        // DataLayer::instance() is shared by the whole process, so entries written by an earlier
        // test have to go before this one starts.
        ApiBackendFixture::SetUp();
        installAccountRoutes(backend);
        DataLayer::instance().clearAll();
    }
    void TearDown() override
    {
        // Undone in the reverse order: the notifiers in the container use the DataLayer and the
        // backend, so they go before either is cleared away.
        container.reset();
        DataLayer::instance().clearAll();
        ApiBackendFixture::TearDown();
    }

    void makeContainer()
    {
        // The signed-in id watches testAccountProvider instead of being a fixed value, so setting
        // that provider reaches what depends on the account.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            signedInUserIdProvider.overrideWith([](Ref &ref) { return ref.watch(testAccountProvider); }),
            profileProvider.overrideWith([this](Ref &, const qint64 &userId) {
                return std::make_unique<ProfileNotifier>(userId, PostService::instance(), channel,
                                                         DataLayer::instance());
            }),
            blockCleanupHooksProvider.overrideWithValue(recordingHooks()),
        });
    }

    // The application's own block steps, reaching a timeline kept in `timeline`.
    void makeContainerWithTimeline(DataLayer &timeline)
    {
        // The store runs on the fixture's clock, as the feed notifier does, so advancing that
        // clock ages what was read. This DataLayer is separate from the shared instance that the
        // profile notifiers use.
        timeline.setDatabase(std::make_shared<SqliteCacheStore>(clock));
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            signedInUserIdProvider.overrideWithValue(1),
            profileProvider.overrideWith([this](Ref &, const qint64 &userId) {
                return std::make_unique<ProfileNotifier>(userId, PostService::instance(), channel,
                                                         DataLayer::instance());
            }),
            feedProvider.overrideWith(
                [this, &timeline](Ref &) { return std::make_unique<FeedNotifier>(timeline, clock); }),
        });
    }

    BlockCleanupHooks recordingHooks()
    {
        // There is no hook for the profile here: dropping it is left to the provider's own wiring,
        // so the tests look at the profile state and cache and not at the journal.
        BlockCleanupHooks hooks;
        hooks.removeFeedPostsByUser = [this](ProviderContainer &, qint64 id) -> QCoro::Task<> {
            journal.append(QStringLiteral("feed %1").arg(id));
            co_return;
        };
        hooks.removeCommentsByUser = [this](ProviderContainer &, qint64 id) {
            journal.append(QStringLiteral("comments %1").arg(id));
        };
        hooks.removeDirectConversationsWithUser = [this](ProviderContainer &, qint64 id) -> QCoro::Task<QList<qint64>> {
            journal.append(QStringLiteral("conversations %1").arg(id));
            // These two ids come back in the block's result and as "messages 31" and "messages 32"
            // in the journal.
            co_return QList<qint64>{31, 32};
        };
        hooks.invalidateConversationMessages = [this](ProviderContainer &reached, qint64 id) {
            // A hook has to be handed the container the block runs in, because that is where it
            // finds the state to change.
            EXPECT_EQ(&reached, container.get());
            journal.append(QStringLiteral("messages %1").arg(id));
        };
        return hooks;
    }

    bool cached(const QString &key)
    {
        // The loader answers null, so a key that is not held gives null data while a held one
        // gives its stored value. This works only for entries written with something other than
        // null.
        const QueryResult result =
            await(DataLayer::instance().query(key, []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); }));
        return !result.data.isNull();
    }

    SilentChannel channel;
    std::unique_ptr<ProviderContainer> container;
    QStringList journal;
};

TEST_F(BlockingProvidersTest, ABlockRunsTheRegisteredStepsThenDropsTheProfileStateAndCache)
{
    makeContainer();
    const QStringList blockedKeys{"user:7:profile", "user:7:posts",   "user:7:posts:1",
                                  "user:7:posts:2", "user:7:liked:1", "user:7:likes"};
    // "user:70:profile" begins with the same characters as the keys of user 7, so it would be lost
    // if entries were dropped by the prefix "user:7" without the colon after it.
    for (const QString &key : blockedKeys + QStringList{"user:8:profile", "user:70:profile"})
        await(DataLayer::instance().write(key, QJsonObject{{"id", 1}}));
    // Reading builds the profile, so finding it not built after the block means that it was
    // dropped.
    container->read(profileProvider(7));
    ASSERT_TRUE(container->isBuilt(profileProvider(7)));

    std::shared_ptr<BlockCoordinator> coordinator = container->read(blockCoordinatorProvider);
    const BlockActionResult result = await(coordinator->blockUser(7));

    EXPECT_EQ(result, BlockActionResult::succeeded({31, 32}));
    ASSERT_EQ(backend.requestsTo("POST", "/blocks").size(), 1);
    EXPECT_EQ(backend.requestsTo("POST", "/blocks").first().json(), (QJsonObject{{"user_id", 7}}));
    EXPECT_EQ(journal, (QStringList{"feed 7", "comments 7", "conversations 7", "messages 31", "messages 32"}));
    EXPECT_FALSE(container->isBuilt(profileProvider(7)));
    for (const QString &key : blockedKeys)
        EXPECT_FALSE(cached(key)) << key.toStdString();
    EXPECT_TRUE(cached(QStringLiteral("user:8:profile")));
    EXPECT_TRUE(cached(QStringLiteral("user:70:profile")));
}

TEST_F(BlockingProvidersTest, TheRegisteredStepsReachTheTimelineOfTheContainerAndTheProfileIsDropped)
{
    // The second argument is the author: the posts belong to users 2, 9 and 2, so removing those
    // of user 9 has to leave {2, 2}.
    QJsonArray posts{FakeRecords::post(1, 2), FakeRecords::post(2, 9), FakeRecords::post(3, 2)};
    backend.route("GET", "/posts/", FakeReply::json(QJsonObject{{"posts", posts}, {"has_more", false}}));
    DataLayer timeline{clock};
    makeContainerWithTimeline(timeline);
    // Reading the provider starts the feed; the block waits until all three posts are there, or
    // there would be nothing to remove.
    ASSERT_TRUE(waitUntil([&] { return container->read(feedProvider).posts.size() == 3; }));
    container->read(profileProvider(9));

    const BlockActionResult result = await(container->read(blockCoordinatorProvider)->blockUser(9));

    // No conversation ids here, unlike with the recording hooks, which answer two.
    EXPECT_EQ(result, BlockActionResult::succeeded());
    QList<qint64> authors;
    for (const Post &post : container->read(feedProvider).posts)
        authors.append(post.userId);
    EXPECT_EQ(authors, (QList<qint64>{2, 2}));
    EXPECT_FALSE(container->isBuilt(profileProvider(9)));
}

// The timeline the server sends after an unblock has the user's posts again:
// an accepted unblock loads it, and the user's profile is read afresh.
TEST_F(BlockingProvidersTest, AnAcceptedUnblockLoadsTheTimelineAgainAndDropsTheProfile)
{
    QJsonArray posts{FakeRecords::post(1, 2), FakeRecords::post(3, 2)};
    // The handler refers to posts instead of copying it, so the post appended further down shows
    // in the next answer without a new route.
    backend.route("GET", "/posts/", [&posts](const RecordedRequest &) {
        return FakeReply::json(QJsonObject{{"posts", posts}, {"has_more", false}});
    });
    DataLayer timeline{clock};
    makeContainerWithTimeline(timeline);
    ASSERT_TRUE(waitUntil([&] { return container->read(feedProvider).posts.size() == 2; }));
    // The list of blocked users has to be in place before the unblocks below, and its two entries
    // come from the default routes.
    ASSERT_TRUE(waitUntil([&] { return container->read(blockedUsersProvider).users.size() == 2; }));
    container->read(profileProvider(9));
    // Counted here so that the checks below measure only the reads made after this point.
    const int timelineReads = int(backend.requestsTo("GET", "/posts/").size());
    clock.advance(std::chrono::seconds(31)); // past the shared answer of the first read

    backend.route("DELETE", "/blocks/*", FakeReply::json(QJsonObject{{"message", "refused"}}, 500));
    await(container->readNotifier(blockedUsersProvider).unblock(10));
    // Lets a reload that was wrongly queued by the refused unblock run now, so that the count
    // below would show it.
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.requestsTo("GET", "/posts/").size(), timelineReads) << "a refused unblock changes nothing";
    EXPECT_TRUE(container->isBuilt(profileProvider(9)));

    posts.append(FakeRecords::post(2, 9));
    // Routing the same path again takes the place of the 500 reply, so this second unblock is
    // accepted.
    backend.route("DELETE", "/blocks/*", FakeReply::json(QJsonObject{{"message", "已取消拉黑"}}));
    const BlockActionResult result = await(container->readNotifier(blockedUsersProvider).unblock(9));

    EXPECT_EQ(result, BlockActionResult::succeeded());
    ASSERT_TRUE(waitUntil([&] { return container->read(feedProvider).posts.size() == 3; }));
    // Exactly one more read: an accepted unblock must load the timeline, but not twice.
    EXPECT_EQ(backend.requestsTo("GET", "/posts/").size(), timelineReads + 1);
    EXPECT_FALSE(container->isBuilt(profileProvider(9)));
}

TEST_F(BlockingProvidersTest, AnotherAccountGetsItsOwnBlockedUsersAndCoordinator)
{
    makeContainer();
    // Declared before the subscription, whose callback refers to it, so it is destroyed after the
    // subscription has ended.
    QList<int> shownCounts;
    ProviderSubscription watching =
        container->listen(blockedUsersProvider, [&shownCounts](const BlockedUsersState &state) {
            // States that are still loading are skipped, so the list holds only the counts of
            // finished loads.
            if (!state.isLoading)
                shownCounts.append(int(state.users.size()));
        });
    ASSERT_TRUE(waitUntil([&] { return !shownCounts.isEmpty(); }));
    EXPECT_EQ(shownCounts.last(), 2); // the default answer lists two users
    const std::shared_ptr<BlockCoordinator> first = container->read(blockCoordinatorProvider);

    // The same account again changes nothing.
    container->readNotifier(testAccountProvider).setState(1);
    // Gives a rebuild that was queued by setting the same account a chance to run before its
    // absence is checked.
    QCoreApplication::processEvents();
    // Compares pointers: the same coordinator object has to be kept, not an equal new one.
    EXPECT_EQ(container->read(blockCoordinatorProvider), first);
    EXPECT_EQ(backend.requestsTo("GET", "/blocks").size(), 1);

    backend.route("GET", "/blocks", FakeReply::json(QJsonObject{{"blocked_users", QJsonArray()}}));
    clock.advance(std::chrono::seconds(31)); // past the shared answer of the first read
    container->readNotifier(testAccountProvider).setState(2);
    // Waits for both the second request and the empty list, because the request is recorded before
    // its answer has reached the listener.
    ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("GET", "/blocks").size() == 2 && shownCounts.last() == 0; }));
    // The test still holds the first coordinator, so the new one cannot have been placed at the
    // same address and the pointers really tell them apart.
    EXPECT_NE(container->read(blockCoordinatorProvider), first);
}

} // namespace
