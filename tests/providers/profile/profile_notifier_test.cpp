/*
 * Drives a profile notifier for user 7 against a fake HTTP backend, with a chat channel whose
 * connection signal is raised by hand. Each scripted load passes through one helper, which sets
 * the reply, moves the fake clock, raises the signal and waits until a new request has gone out
 * and the loading flag is down. The notifier keeps its state between the loads of a test, so later
 * steps check what an earlier answer left behind.
 */
#include "providers/profile/profile_notifier.h"

#include "services/api/posts/post_service.h"
#include "services/cache/data_layer.h"
#include "services/chat/chat_message_channel.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

// isConnected() stays false even after announce(true), so a load can only be started by the signal
// and not by asking the channel.
class SwitchedChannel final : public ChatMessageChannel {
public:
    bool isConnected() const override { return false; }
    QCoro::Task<QString> sendMessage(qint64, QString, std::optional<QString>, QString, std::optional<qint64>,
                                     std::optional<QString>, std::optional<qint64>, QString) override
    {
        co_return QString();
    }
    void announce(bool connected) { Q_EMIT connectionStream(connected); }
};

QJsonArray posts(int count)
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(FakeRecords::post(i, 7));
    return list;
}

class ProfileNotifierTest : public testing_support::ApiBackendFixture {
protected:
    void TearDown() override
    {
        // The notifier is disposed while the fixture's backend and clock still stand; the base
        // class takes its own part down afterwards.
        notifier.dispose();
        ApiBackendFixture::TearDown();
    }

    // Answers the user's posts with `reply`, connects, and waits for the load to end.
    void loadWith(FakeReply reply)
    {
        backend.route("GET", "/posts/user/7", std::move(reply));
        clock.advance(std::chrono::seconds(31)); // no shared answer of an earlier load
        // Counted before the signal: isLoadingPosts is already false between loads, so only a
        // request beyond this count shows that the new load really began.
        const int before = int(backend.requestsTo("GET", "/posts/user/7").size());
        channel.announce(true);
        ASSERT_TRUE(waitUntil([&] {
            return backend.requestsTo("GET", "/posts/user/7").size() > before && !notifier.state().isLoadingPosts;
        }));
    }

    SwitchedChannel channel;
    DataLayer dataLayer{clock};
    // Declared after the channel and the data layer it is built with, so it is constructed after
    // them and destroyed before them.
    ProfileNotifier notifier{7, PostService::instance(), channel, dataLayer};
};

TEST_F(ProfileNotifierTest, LoadsTheFirstPageOnlyWhenTheChannelConnects)
{
    channel.announce(false);
    // Delivers events still queued, so that a load started by the `false` signal would show in the
    // checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(notifier.state().isInitialLoading);
    EXPECT_TRUE(backend.requestsTo("GET", "/posts/user/7").isEmpty());

    struct Case {
        const char *what;
        FakeReply reply;
        int posts;
        bool hasMore;
        int nextPage;
    };
    // Twenty posts leave more to load and nineteen end the list, yet the next page becomes 2 in
    // both cases.
    const Case cases[] = {
        {"a full page in a map", FakeReply::json(QJsonObject{{"posts", posts(20)}}), 20, true, 2},
        {"a short page as a bare list", FakeReply::json(posts(19)), 19, false, 2},
    };
    for (const Case &c : cases) {
        loadWith(c.reply);
        EXPECT_EQ(notifier.state().userPosts.size(), c.posts) << c.what;
        EXPECT_EQ(notifier.state().postsHasMore, c.hasMore) << c.what;
        EXPECT_EQ(notifier.state().postsPage, c.nextPage) << c.what; // every load asks for page 1 again
        EXPECT_FALSE(notifier.state().isInitialLoading) << c.what;
        EXPECT_EQ(backend.requestsTo("GET", "/posts/user/7").last().queryValue("page"), QStringLiteral("1"));
    }
    // The fetch function yields null, which would read as an array of size 0; nineteen entries can
    // therefore only come from the cache.
    const QueryResult cached = testing_support::await(
        dataLayer.query(QStringLiteral("user:7:posts:1"), []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); }));
    EXPECT_EQ(cached.data.toArray().size(), 19); // the last page is written to the cache
}

TEST_F(ProfileNotifierTest, ARefusalKeepsThePostsAndAFailureSetsTheErrorUntilTheNextLoad)
{
    loadWith(FakeReply::json(posts(3)));
    ASSERT_EQ(notifier.state().userPosts.size(), 3);

    loadWith(FakeReply::json(FakeRecords::errorBody("SERVER_ERROR", "服务器错误"), 500));
    EXPECT_EQ(notifier.state().userPosts.size(), 3);
    EXPECT_FALSE(notifier.state().postsHasMore);
    EXPECT_FALSE(notifier.state().error);

    // One valid post followed by the number 5: the bad entry fails the whole answer, so the three
    // earlier posts stay and the valid one is not shown either.
    loadWith(FakeReply::json(QJsonArray{posts(1).first(), 5}));
    EXPECT_EQ(notifier.state().userPosts.size(), 3);
    EXPECT_TRUE(notifier.state().error);

    // A good answer replaces the list instead of adding to it: three posts become two, not five.
    loadWith(FakeReply::json(posts(2)));
    EXPECT_EQ(notifier.state().userPosts.size(), 2);
    EXPECT_FALSE(notifier.state().error);
}

} // namespace
