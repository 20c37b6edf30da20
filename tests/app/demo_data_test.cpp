/*
 * Runs ApiClient against a local FakeBackend filled by DemoData and checks what a user of the demo
 * would see: sign-in, feed, chats, pictures and the explore sections. The fixture starts the
 * backend and points the client at it; most tests then sign in and hand the returned token to
 * ApiClient before asking for anything else. Where a test asks for the same list again after
 * changing it, it passes true as the second getDeduped argument.
 */
#include "support/fake_backend/demo_data.h"

#include "models/post.h"
#include "models/user.h"
#include "platform/ui/images/image_cache.h"
#include "providers/explore/explore_notifier.h"
#include "providers/feed/feed_notifier.h"
#include "services/api/api_client.h"
#include "services/cache/data_layer.h"
#include "support/await_task.h"
#include "support/fake_backend/comic_routes.h"
#include "support/fake_backend/demo_conversation_list.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/realtime_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/scoped_env.h"
#include "support/test_image_cache.h"
#include "utils/image_utils.h"
#include "widgets/media/media_viewer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QWebSocket>

#include <gtest/gtest.h>

using testing_support::await;

namespace {

class DemoDataTest : public ::testing::Test {
protected:
    DemoDataTest()
    {
        // The backend is started and filled first, so the client is given the address of a server
        // that is ready to answer.
        backend.start();
        DemoData::install(backend);
        ApiClient::resetForTesting(backend.baseUrl());
    }
    // ApiClient outlives the fixture, so its address is reset here. This body runs before the
    // members are destroyed, while the backend still exists.
    ~DemoDataTest() override { ApiClient::resetForTesting(QString()); }

    // Returns the raw answer whether or not it was accepted, so a test can check the status code
    // of a refusal as well as take the token from a success.
    RawApiResponse signIn(const QString &email, const QString &password)
    {
        return await(ApiClient::instance().post(QStringLiteral("/auth/login"),
                                                QJsonValue(QJsonObject{{"email", email}, {"password", password}})));
    }

    FakeBackend backend;
};

TEST_F(DemoDataTest, OnlyTheDemoAccountsSignIn)
{
    // Each pair is an account and the user id its token must carry. Both the client's and the
    // backend's token readers are asked, so the two have to agree on the format.
    for (const auto &[email, userId] :
         {std::pair{DemoData::email, QStringLiteral("1")}, std::pair{DemoData::secondEmail, QStringLiteral("3")}}) {
        const RawApiResponse accepted = signIn(email, DemoData::password);
        ASSERT_TRUE(accepted.success);
        const QJsonObject session = accepted.data->toObject();
        const QString token = session.value("access_token").toString();
        EXPECT_EQ(ApiClient::_extractUserIdFromToken(token), std::optional<QString>(userId));
        EXPECT_EQ(DemoData::userOfToken(token), userId.toLongLong());
        EXPECT_EQ(session.value("user").toObject().value("email").toString(), email);
    }

    // The wrong password is tried with both accounts and the right password with an unknown
    // address, so neither half is enough by itself.
    for (const auto &[email, password] : {std::pair{DemoData::email, QStringLiteral("wrong")},
                                          std::pair{DemoData::secondEmail, QStringLiteral("wrong")},
                                          std::pair{QStringLiteral("other@karvo.test"), DemoData::password}}) {
        const RawApiResponse refused = signIn(email, password);
        EXPECT_FALSE(refused.success);
        EXPECT_EQ(refused.statusCode, std::optional<int>(401));
    }
}

TEST_F(DemoDataTest, SignedInUserSeesPostsAndConversations)
{
    // The session's token goes to the client before the first request, so the feed and the chats
    // are asked for as the demo user.
    ApiClient::setToken(signIn(DemoData::email, DemoData::password).data->toObject().value("access_token").toString());
    const RawApiResponse feed =
        await(ApiClient::instance().getDeduped(QStringLiteral("/posts/"), false, {{"page", 1}}));
    ASSERT_TRUE(feed.success);
    EXPECT_GE(feed.data->toObject().value("posts").toArray().size(), 3);
    const RawApiResponse chats = await(ApiClient::instance().getDeduped(QStringLiteral("/chat/sessions")));
    ASSERT_TRUE(chats.success);
    const QJsonArray conversations = chats.data->toObject().value("conversations").toArray();
    ASSERT_FALSE(conversations.isEmpty());
    // The order is checked as well: the conversation with user 2 has to come first.
    EXPECT_EQ(conversations.first().toObject().value("other_user").toObject().value("id").toInt(), 2);
}

// Reads conversation 10 in two ways: by page, as when scrolling back, and by after_id, as when
// catching up. With a limit of 50, page 1 is full and page 2 holds the other 14 of 64 messages, so
// has_more is true and then false.
TEST_F(DemoDataTest, ConversationHistoriesPageAndCatchUp)
{
    ApiClient::setToken(signIn(DemoData::email, DemoData::password).data->toObject().value("access_token").toString());
    const auto page = [](int number) {
        return await(ApiClient::instance().getDeduped(QStringLiteral("/chat/conversations/10/messages"), false,
                                                      {{"page", number}, {"limit", 50}}))
            .data->toObject();
    };
    const QJsonObject first = page(1);
    const QJsonArray newest = first.value("messages").toArray();
    ASSERT_EQ(newest.size(), 50);
    EXPECT_TRUE(first.value("has_more").toBool());
    // A page runs from newest to oldest, so its first entry is the latest message.
    EXPECT_EQ(newest.first().toObject().value("content").toString(), QStringLiteral("周六几点集合？"));
    const QJsonObject second = page(2);
    EXPECT_EQ(second.value("messages").toArray().size(), 14);
    EXPECT_FALSE(second.value("has_more").toBool());

    const QJsonArray after = await(ApiClient::instance().getDeduped(QStringLiteral("/chat/conversations/10/messages"),
                                                                    false, {{"after_id", 1060}, {"limit", 50}}))
                                 .data->toObject()
                                 .value("messages")
                                 .toArray();
    // The answer to after_id is newest first too: its last entry is 1061, the one just after 1060,
    // and 1060 itself is left out.
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(after.last().toObject().value("id").toInteger(), 1061);

    const QJsonArray pictures =
        await(ApiClient::instance().getDeduped(QStringLiteral("/chat/conversations/20/messages")))
            .data->toObject()
            .value("messages")
            .toArray();
    bool picture = false;
    // One picture is enough. Its address has to begin with the backend's own origin, so loading it
    // needs no outside host.
    for (const QJsonValue &m : pictures)
        picture = picture || m.toObject().value("media_url").toString().startsWith(backend.origin() + "/storage/");
    EXPECT_TRUE(picture) << "pictures come from the backend's own storage";
}

// The server keeps what the user has read: a read mark over the API or over
// the real-time channel leaves the conversation without unread messages in
// every later list, and is no message of its history; sharing still is one.
TEST_F(DemoDataTest, ReadMarksOverTheApiOrTheChannelClearTheConversationsUnreadCount)
{
    ApiClient::setToken(signIn(DemoData::email, DemoData::password).data->toObject().value("access_token").toString());
    RealtimeRoutes realtime(backend.webSocket());
    // Connected before the channel opens: the conversation_read event sent further down has to
    // reach the demo list through these routes.
    DemoConversationList::connect(realtime);
    ApiClient &api = ApiClient::instance();
    // Fetches the list anew on each call and maps each conversation's id to its unread count.
    const auto unreadCounts = [&] {
        QMap<qint64, qint64> counts;
        const RawApiResponse list = await(api.getDeduped(QStringLiteral("/chat/sessions"), true));
        for (const QJsonValue &entry : list.data->toObject().value("conversations").toArray())
            counts.insert(entry.toObject().value("id").toInteger(), entry.toObject().value("unread_count").toInteger());
        return counts;
    };
    // Takes the first message of page 1, which is the newest one.
    const auto newestMessageOf = [&](qint64 conversationId) {
        const QString path = QStringLiteral("/chat/conversations/%1/messages").arg(conversationId);
        const QJsonArray messages =
            await(api.getDeduped(path, true, {{"page", 1}})).data->toObject().value("messages").toArray();
        return messages.first().toObject().value("content").toString();
    };
    // QMap::value gives 0 for an id it does not hold, so a count of 0 alone could also mean a
    // missing conversation. These non-zero starts show that both are listed before anything is
    // marked.
    ASSERT_EQ(unreadCounts().value(10), 2);
    ASSERT_EQ(unreadCounts().value(30), 1);

    const RawApiResponse marked = await(api.post(QStringLiteral("/chat/conversations/10/mark-read")));
    ASSERT_TRUE(marked.success);
    // The answer tells how many messages were turned to read: the 2 that were unread above.
    EXPECT_EQ(marked.data->toObject().value("marked").toInteger(), 2);
    EXPECT_EQ(unreadCounts().value(10), 0);
    EXPECT_EQ(unreadCounts().value(30), 1) << "only the conversation marked";
    EXPECT_EQ(newestMessageOf(10), QStringLiteral("周六几点集合？")) << "a read mark is no message";

    QWebSocket channel;
    channel.open(backend.webSocket().url(QStringLiteral("tok")));
    // open() returns before the connection is made, and a text message can only be sent once it
    // is.
    ASSERT_TRUE(testing_support::waitUntil([&] { return channel.state() == QAbstractSocket::ConnectedState; }));
    channel.sendTextMessage(
        QStringLiteral(R"({"type":"send_event","payload":{"event":"conversation_read","conversation_id":30}})"));
    // No answer to the event is awaited, so the list is fetched again until the count reaches 0.
    EXPECT_TRUE(testing_support::waitUntil([&] { return unreadCounts().value(30) == 0; }));

    ASSERT_TRUE(await(api.post(QStringLiteral("/chat/conversations/20/messages"),
                               QJsonValue(QJsonObject{{"content", "看这个"}, {"message_type", "post"}})))
                    .success);
    EXPECT_EQ(newestMessageOf(20), QStringLiteral("看这个")) << "a shared post is still stored";
}

// The list is what the histories hold: each conversation lists its newest message, the user's own
// included, and the conversation written to last comes first.
TEST_F(DemoDataTest, TheListShowsEachConversationsNewestMessageMostRecentFirst)
{
    ApiClient::setToken(signIn(DemoData::email, DemoData::password).data->toObject().value("access_token").toString());
    ApiClient &api = ApiClient::instance();
    const auto listed = [&] {
        return await(api.getDeduped(QStringLiteral("/chat/sessions"), true))
            .data->toObject()
            .value("conversations")
            .toArray();
    };
    // Asks for the list on each call, so it sees what was just written. A conversation that is not
    // listed gives an empty object, whose id reads as 0 and whose content reads as empty.
    const auto lastMessageOf = [&](qint64 conversationId) {
        for (const QJsonValue &entry : listed())
            if (entry.toObject().value("id").toInteger() == conversationId)
                return entry.toObject().value("last_message").toObject();
        return QJsonObject();
    };

    // A community's chat gives its messages oldest first, unlike the pages of a direct
    // conversation, so the newest is the last of them. The page also names the conversation the
    // community's chat belongs to, which is the id to look up in the list.
    for (const qint64 community : {1, 2}) {
        const QJsonObject page =
            await(api.getDeduped(QStringLiteral("/communities/%1/chat").arg(community), true)).data->toObject();
        const QJsonObject newest = page.value("messages").toArray().last().toObject();
        const QJsonObject last = lastMessageOf(page.value("conversation").toObject().value("id").toInteger());
        EXPECT_EQ(last.value("id").toInteger(), newest.value("id").toInteger()) << "community " << community;
        EXPECT_EQ(last.value("sender_id").toInteger(), newest.value("sender_id").toInteger());
        EXPECT_EQ(last.value("content").toString(), newest.value("content").toString());
    }

    struct Written {
        QString path;
        qint64 conversationId;
        QString content;
        QString type;
    };
    // The first write goes to a conversation by its own path, the second to conversation 70
    // through community 2. Each must bring its conversation to the top, so the second also has to
    // push 30 down from the place it just took.
    const Written writes[] = {
        {QStringLiteral("/chat/conversations/30/messages"), 30, QStringLiteral("看这个"), QStringLiteral("post")},
        {QStringLiteral("/communities/2/chat/messages"), 70, QStringLiteral("我也去"), QStringLiteral("text")},
    };
    for (const Written &write : writes) {
        ASSERT_TRUE(await(api.post(write.path,
                                   QJsonValue(QJsonObject{{"content", write.content}, {"message_type", write.type}})))
                        .success);
        // The list is asked for straight after the write, so the new order must be in place once
        // the post has been answered.
        EXPECT_EQ(listed().first().toObject().value("id").toInteger(), write.conversationId);
        EXPECT_EQ(lastMessageOf(write.conversationId).value("content").toString(), write.content);
    }
}

TEST_F(DemoDataTest, AvatarsAndPostPicturesLoadThroughTheClientRules)
{
    // Set before any picture address is resolved. Being declared before the image cache, it is
    // also destroyed after it.
    testing_support::ScopedEnv base("KARVO_API_BASE_URL", backend.baseUrl().toUtf8());
    testing_support::TestImageCache images;
    ApiClient::setToken(signIn(DemoData::email, DemoData::password).data->toObject().value("access_token").toString());
    const RawApiResponse feed =
        await(ApiClient::instance().getDeduped(QStringLiteral("/posts/"), false, {{"page", 1}}));
    ASSERT_TRUE(feed.success);
    // A set of the picture counts seen, so one post without pictures, one with a single picture
    // and one with nine are enough for the check after the loop.
    QSet<qsizetype> pictureCounts;
    int avatars = 0;
    for (const QJsonValue &value : feed.data->toObject().value("posts").toArray()) {
        const Post post = Post::fromJson(value.toObject());
        pictureCounts.insert(MediaViewer::mediaUrlsOf(post).size());
        // A null image means the picture did not load; the address is printed with the failure to
        // show which one.
        for (const QString &url : MediaViewer::resolveAll(MediaViewer::mediaUrlsOf(post)))
            EXPECT_FALSE(await(images.cache().load(QUrl(url), QSize(64, 0))).isNull()) << url.toStdString();
        // A post may come without an author or an avatar and is then passed over. The counter
        // shows that at least one avatar was checked, as the size check would otherwise pass by
        // never running.
        if (post.author && post.author->avatarUrl) {
            ++avatars;
            const QUrl avatar(ImageUtils::resolveUrl(post.author->avatarUrl));
            EXPECT_EQ(await(images.cache().load(avatar)).size(), QSize(256, 256)) << avatar.toString().toStdString();
        }
    }
    EXPECT_TRUE(pictureCounts.contains(0) && pictureCounts.contains(1) && pictureCounts.contains(9));
    EXPECT_GT(avatars, 0);
}

TEST_F(DemoDataTest, BothTimelinesAndEveryExploreSectionFill)
{
    // The test never asks for a first load itself, so the routes and the token are in place before
    // the notifiers are built.
    installComicRoutes(backend);
    ApiClient::setToken(signIn(DemoData::email, DemoData::password).data->toObject().value("access_token").toString());
    // Both notifiers share this layer and hold on to it by reference or through it, so it is
    // declared first and destroyed last.
    DataLayer layer;
    FeedNotifier feed(layer);
    ExploreNotifier explore(layer);
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return !feed.state().isInitialLoading && !explore.state().isLoading; }));
    // Kept as a number, because switching the track changes the posts in the same state object.
    const int recommended = static_cast<int>(feed.state().posts.size());
    EXPECT_GE(recommended, 5);
    EXPECT_FALSE(feed.state().error);

    // The following track must be a true part of the feed: not empty, shorter than the recommended
    // one, and with posts by users 2 and 3 alone.
    await(feed.switchTrack(FeedState::followingTrack));
    EXPECT_FALSE(feed.state().posts.isEmpty());
    EXPECT_LT(feed.state().posts.size(), recommended);
    for (const Post &post : feed.state().posts)
        EXPECT_TRUE(post.userId == 2 || post.userId == 3) << post.userId;

    // The explore sections were filled by the wait above; switching the feed's track does not ask
    // for them again here.
    const ExploreState &sections = explore.state();
    EXPECT_FALSE(sections.searchHistory.isEmpty());
    EXPECT_FALSE(sections.trendingTopics.isEmpty());
    EXPECT_FALSE(sections.trendingPosts.isEmpty());
    EXPECT_FALSE(sections.suggestedUsers.isEmpty());
    EXPECT_FALSE(sections.recentComicEvents.isEmpty());
    EXPECT_FALSE(sections.error);
}

} // namespace
