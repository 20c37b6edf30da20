/*
 * Drives MentionTopicSearch against a fake HTTP backend and checks which users or topics its state
 * shows after searches, recommendation loads, late answers and failures. Each test first registers
 * the routes it needs, then builds a search in Mentions or Topics mode, awaits its tasks and reads
 * state(). Results can also come from the DataLayer singleton or from a recently repeated request,
 * so tests that want a fresh server answer have to get past both.
 */
#include "providers/composer/mention_topic_search.h"

#include "services/cache/data_layer.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Past the request manager's reuse window, so the same read is asked of the server again.
constexpr auto pastSearchReuseWindow = 31s;

QJsonObject namedUser(qint64 id, const QString &username, const QString &displayName)
{
    QJsonObject user = FakeRecords::user(id);
    user.insert("username", username);
    user.insert("display_name", displayName);
    return user;
}

// Keeps the order of the state's list, so comparing with a QStringList checks order and count as
// well as names.
QStringList usernames(const MentionTopicSearch &search)
{
    QStringList names;
    for (const User &user : search.state().users)
        names.append(user.username);
    return names;
}

// The DataLayer is one instance for the whole process, so it is emptied on both sides of each
// test; otherwise a friend list stored by one test could answer the next.
class MentionTopicSearchTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        DataLayer::instance().clearAll();
    }
    void TearDown() override
    {
        DataLayer::instance().clearAll();
        ApiBackendFixture::TearDown();
    }
};

TEST_F(MentionTopicSearchTest, AnOlderSearchAnsweringLateNeverReplacesANewerOne)
{
    backend.route("GET", "/search/users", [](const RecordedRequest &request) {
        const QString q = request.queryValue("q");
        const FakeReply reply = FakeReply::json(QJsonObject{{"users", QJsonArray{namedUser(5, "found_" + q, q)}}});
        // Only the answer for "a" is held back; the one for "ab" goes out at once, which lets the
        // newer search finish first.
        return q == "a" ? reply.held() : reply;
    });
    MentionTopicSearch search(MentionTopicSearch::Mode::Mentions);

    auto first = search.search(QStringLiteral("a"));
    // Makes sure the request for "a" has reached the backend before "ab" is asked, so the order of
    // the two searches is fixed.
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    await(search.search(QStringLiteral("ab")));
    EXPECT_EQ(usernames(search), QStringList{"found_ab"});
    EXPECT_FALSE(search.state().loading);

    backend.releaseHeld();
    // Awaiting the first task lets its late answer be fully handled before the list is checked
    // again.
    await(std::move(first));
    EXPECT_EQ(usernames(search), QStringList{"found_ab"}) << "the late answer for \"a\" is dropped";
    EXPECT_FALSE(search.state().loading);
}

TEST_F(MentionTopicSearchTest, CachedFriendsStayWhenTheFriendsRequestFails)
{
    await(DataLayer::instance().write("friend:list", QJsonArray{namedUser(3, "akira", "阿明")}, 300));
    backend.route("GET", "/friends/", FakeReply::json(FakeRecords::errorBody("SERVER_ERROR", "oops"), 500));
    // This route would answer if asked, so the empty request list at the end shows that the cached
    // friend alone kept recommendations from being loaded.
    backend.route("GET", "/friends/recommendations", FakeReply::json(QJsonObject{{"users", QJsonArray{}}}));
    MentionTopicSearch search(MentionTopicSearch::Mode::Mentions);

    await(search.loadRecommendations());

    EXPECT_EQ(usernames(search), QStringList{"akira"});
    EXPECT_TRUE(backend.requestsTo("GET", "/friends/recommendations").isEmpty());
}

TEST_F(MentionTopicSearchTest, FriendsAreKeptForLaterElseRecommendationsAreOffered)
{
    backend.route("GET", "/friends/",
                  FakeReply::json(QJsonObject{{"friends", QJsonArray{namedUser(2, "xiaoyu", "小雨")}}}));
    MentionTopicSearch withFriends(MentionTopicSearch::Mode::Mentions);
    await(withFriends.loadRecommendations());
    EXPECT_EQ(usernames(withFriends), QStringList{"xiaoyu"});
    // The fetcher here returns a null value, whose toArray() is empty, so a size of 1 can only
    // come from the list that loadRecommendations stored.
    const QueryResult cached =
        await(DataLayer::instance().query("friend:list", []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); }));
    EXPECT_EQ(cached.data.toArray().size(), 1);

    // Both steps are needed before the second load: clearing drops the stored friends, and moving
    // the clock 31 s keeps the first "/friends/" answer from being reused.
    DataLayer::instance().clearAll();
    clock.advance(pastSearchReuseWindow);
    backend.route("GET", "/friends/", FakeReply::json(QJsonObject{{"data", QJsonArray{}}}));
    backend.route("GET", "/friends/recommendations",
                  FakeReply::json(QJsonObject{{"items", QJsonArray{namedUser(9, "suiyue", "岁月")}}}));
    MentionTopicSearch lonely(MentionTopicSearch::Mode::Mentions);
    await(lonely.loadRecommendations());
    EXPECT_EQ(usernames(lonely), QStringList{"suiyue"});
}

TEST_F(MentionTopicSearchTest, AnswersWithoutAListLeaveTheShownOnesAndABlankSearchReloads)
{
    backend.route("GET", "/search/users", [](const RecordedRequest &request) {
        // For "zz" the answer is a map with a total but no list, which differs from an empty list:
        // the users found for "tang" stay.
        if (request.queryValue("q") == "zz")
            return FakeReply::json(QJsonObject{{"total", 0}});
        return FakeReply::json(QJsonObject{{"results", QJsonArray{namedUser(6, "tangtang", "糖糖")}}});
    });
    backend.route("GET", "/friends/", FakeReply::json(QJsonArray{namedUser(2, "xiaoyu", "小雨")}));
    MentionTopicSearch search(MentionTopicSearch::Mode::Mentions);

    await(search.search(QStringLiteral("tang")));
    EXPECT_EQ(usernames(search), QStringList{"tangtang"});
    await(search.search(QStringLiteral("zz")));
    EXPECT_EQ(usernames(search), QStringList{"tangtang"});

    await(search.search(QStringLiteral("  ")));
    EXPECT_EQ(usernames(search), QStringList{"xiaoyu"});
    // Neither text search asked for friends; the single request belongs to the blank query, which
    // loads the recommendations instead of searching.
    EXPECT_EQ(backend.requestsTo("GET", "/friends/").size(), 1);
}

TEST_F(MentionTopicSearchTest, TopicsComeFromTrendingAndFromTheSearch)
{
    QJsonObject comic = FakeRecords::topic(1);
    comic.insert("name", "漫展");
    comic.insert("post_count", 12);
    backend.route("GET", "/topics/trending", FakeReply::json(QJsonObject{{"topics", QJsonArray{comic}}}));
    backend.route("GET", "/search/topics", FakeReply::json(QJsonArray{FakeRecords::topic(4)}));
    MentionTopicSearch search(MentionTopicSearch::Mode::Topics);

    await(search.loadRecommendations());
    // Stops the test here if the list is empty, since first() on an empty list is invalid.
    ASSERT_EQ(search.state().topics.size(), 1);
    EXPECT_EQ(search.state().topics.first().name, QStringLiteral("漫展"));

    await(search.search(QStringLiteral("cos")));
    ASSERT_EQ(search.state().topics.size(), 1);
    EXPECT_EQ(search.state().topics.first().id, 4);

    // The same topic now comes as a bare array instead of under "topics". Trending needs the map,
    // so this load fails, although the topic search above accepted a bare array.
    backend.route("GET", "/topics/trending", FakeReply::json(QJsonArray{comic}));
    // Without this the empty query could be served the earlier, well-formed trending answer and
    // the failure would not occur.
    clock.advance(pastSearchReuseWindow);
    await(search.search(QString()));
    EXPECT_TRUE(logged("Picker load error: ")) << "a trending answer that is not a map";
    EXPECT_EQ(search.state().topics.first().id, 4) << "the list stays as it was";
    EXPECT_FALSE(search.state().loading);
}

} // namespace
