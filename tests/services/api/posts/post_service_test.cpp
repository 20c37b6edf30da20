/*
 * Tests PostService for the requests it sends, the form it builds for a new post, the visibilities
 * it refuses and the reads it remembers. Remembered reads are observed from outside by counting
 * requests at the fake backend, so a repeated read that adds none was answered from memory.
 * Successful writes must drop the reads they affect, and failed ones must leave them. A recording
 * sound shows whether creating a post played the send sound.
 */
#include "services/api/posts/post_service.h"

#include "models/post.h"
#include "services/api/argument_error.h"
#include "support/api_service_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/multipart_fields.h"
#include "support/fake_backend/post_routes.h"
#include "support/recording_send_sound.h"

#include <QJsonArray>

using testing_support::await;

namespace {

using Fields = QList<QPair<QString, QString>>;

// Adds the post routes to the service fixture, along with a probe that shows which reads are still
// remembered.
class PostServiceTest : public ApiServiceTest {
protected:
    void SetUp() override
    {
        ApiServiceTest::SetUp();
        installPostRoutes(backend);
    }

    // How many of these reads reach the server when asked again now.
    QStringList readsSentAgain(PostService &posts)
    {
        // Each read is stored as a function so that it can be started afresh on every probe.
        struct Read {
            QString name;
            std::function<QCoro::Task<RawApiResponse>()> call;
        };
        // The names come back in this order, so the expected lists below must follow it.
        const QList<Read> reads{
            {"detail 7", [&] { return posts.getPost(7); }},
            {"feed 1", [&] { return posts.getFeed(1); }},
            {"feed 2", [&] { return posts.getFeed(2); }},
            {"user 3 posts", [&] { return posts.getUserPosts(3); }},
            {"user 3 liked", [&] { return posts.getUserLikedPosts(3); }},
            {"following 1", [&] { return posts.getRelatedToMe(1); }},
            {"stats 7", [&] { return posts.getPostStats(7); }},
        };
        QStringList sentAgain;
        for (const Read &read : reads) {
            // A read that raises the count went to the server; an unchanged count means it was
            // answered from memory. Probing also has an effect: a read that was sent is remembered
            // again, so every probe leaves the memory full for the next step.
            const qsizetype before = backend.requests().size();
            await(read.call());
            if (backend.requests().size() > before)
                sentAgain << read.name;
        }
        return sentAgain;
    }
};

TEST_F(PostServiceTest, EveryOperationSendsItsRequest)
{
    PostService &posts = PostService::instance();
    const auto page = answerHolds("posts", true);
    // Decoding through the model checks the id as the application would see it, not just that a
    // key is present.
    const auto postRead = [](const QJsonValue &data) { return Post::fromJson(data.toObject()).id == 7; };
    // The reads are marked Repeat::Shared and the writes, recording a view included,
    // Repeat::SentAgain. A missing page argument must arrive as page=1, and each list asks for 20
    // entries.
    expectCalls({
        {"feed",
         [&] { return posts.getFeed(2); },
         {"GET", "/posts/", {{"page", "2"}, {"per_page", "20"}}, std::nullopt},
         Repeat::Shared,
         page},
        {"following",
         [&] { return posts.getRelatedToMe(1); },
         {"GET", "/posts/related-to-me", {{"page", "1"}, {"per_page", "20"}}, std::nullopt},
         Repeat::Shared,
         page},
        {"user posts",
         [&] { return posts.getUserPosts(3); },
         {"GET", "/posts/user/3", {{"page", "1"}, {"per_page", "20"}}, std::nullopt},
         Repeat::Shared,
         page},
        {"user posts page 2",
         [&] { return posts.getUserPosts(3, 2); },
         {"GET", "/posts/user/3", {{"page", "2"}, {"per_page", "20"}}, std::nullopt},
         Repeat::Shared,
         page},
        {"liked",
         [&] { return posts.getUserLikedPosts(3); },
         {"GET", "/posts/user/3/liked", {{"page", "1"}, {"per_page", "20"}}, std::nullopt},
         Repeat::Shared,
         page},
        {"detail", [&] { return posts.getPost(7); }, {"GET", "/posts/7", {}, std::nullopt}, Repeat::Shared, postRead},
        {"stats",
         [&] { return posts.getPostStats(7); },
         {"GET", "/posts/7/stats", {}, std::nullopt},
         Repeat::Shared,
         answerHolds("view_count")},
        {"view",
         [&] { return posts.recordView(7); },
         {"POST", "/posts/7/view", {}, std::nullopt},
         Repeat::SentAgain,
         answerHolds("view_count")},
        {"like",
         [&] { return posts.likePost(7); },
         {"POST", "/posts/7/like", {}, std::nullopt},
         Repeat::SentAgain,
         answerHolds("liked")},
        {"unlike",
         [&] { return posts.unlikePost(7); },
         {"DELETE", "/posts/7/like", {}, std::nullopt},
         Repeat::SentAgain,
         answerHolds("liked")},
        {"update",
         [&] { return posts.updatePost(7, QStringLiteral("改过了"), QStringLiteral("friends")); },
         {"PUT", "/posts/7", {}, QJsonObject{{"content", "改过了"}, {"visibility", "friends"}}},
         Repeat::SentAgain,
         answerHolds("post")},
        {"delete",
         [&] { return posts.deletePost(7); },
         {"DELETE", "/posts/7", {}, std::nullopt},
         Repeat::SentAgain,
         answerHolds("message")},
    });
}

// Absent values, an empty role and an empty image list all leave their field out. The fields are
// compared as a list and not as a map, so their order counts too.
TEST_F(PostServiceTest, MutationDataKeepsOnlyGivenFieldsInOrder)
{
    struct Case {
        const char *name;
        PostService::NewPost post;
        Fields expected;
    };
    // NewPost is filled by position: content, visibility, community, role, images, quoted post. In
    // the full case 4 therefore becomes community_id and 9 quoted_post_id, and the images become
    // one field holding the JSON text ["a.png"].
    const QList<Case> cases{
        {"bare", {"hi", "public", {}, {}, {}, {}}, {{"content", "hi"}, {"visibility", "public"}}},
        {"empty role and images",
         {"hi", "friends", {}, QString(""), QStringList{}, {}},
         {{"content", "hi"}, {"visibility", "friends"}}},
        {"everything",
         {"hi", "public", 4, "creator", QStringList{"a.png"}, 9},
         {{"content", "hi"},
          {"visibility", "public"},
          {"display_role_type", "creator"},
          {"image_urls", R"(["a.png"])"},
          {"community_id", "4"},
          {"quoted_post_id", "9"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fields fields;
        // Values are either strings or whole numbers; numbers are written as text so that 4
        // compares equal to "4".
        for (const auto &[key, value] : PostService::buildMutationData(c.post))
            fields.append({key, value.isString() ? value.toString() : QString::number(value.toInteger())});
        EXPECT_EQ(fields, c.expected);
    }
}

TEST_F(PostServiceTest, OtherVisibilitiesAreRefusedBeforeAnythingIsSent)
{
    PostService &posts = PostService::instance();
    // The recorder is not handed to the service, yet it counts its plays, so it has to exist
    // before a post is created.
    RecordingSendSound sound;
    // The match is exact: a capital letter or a leading space is enough to be refused.
    for (const QString visibility : {"", "private", "Public", " public"}) {
        SCOPED_TRACE(visibility.toStdString());
        try {
            await(posts.createPost({QStringLiteral("hi"), visibility, {}, {}, {}, {}}));
            // Reached only if no exception came, so a create that accepts the value fails the
            // test.
            ADD_FAILURE() << "create accepted the visibility";
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.name(), "visibility");
            EXPECT_EQ(error.message(), "Only public and friends are supported");
            EXPECT_EQ(error.value(), visibility);
        }
        EXPECT_THROW(await(posts.updatePost(7, QStringLiteral("hi"), visibility)), ArgumentError);
    }
    // Neither create nor update may contact the server for a refused value, so the count stays at
    // zero across all four.
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(sound.plays, 0);
}

TEST_F(PostServiceTest, CreateSendsAFormAndPlaysTheSendSoundOnlyOnSuccess)
{
    PostService &posts = PostService::instance();
    RecordingSendSound sound;
    const RawApiResponse created =
        await(posts.createPost({QStringLiteral("新帖"),
                                QStringLiteral("public"),
                                4,
                                {},
                                QStringList{QStringLiteral("a.png"), QStringLiteral("b c.png")},
                                {}}));
    ASSERT_TRUE(created.success);
    EXPECT_EQ(created.data->toObject().value("post").toObject().value("content"), "新帖");
    const QList<RecordedRequest> sentPosts = backend.requestsTo("POST", "/posts");
    // Guards constFirst() below and proves that the form was sent once.
    ASSERT_EQ(sentPosts.size(), 1);
    // Both image names sit in one field, and the space in "b c.png" is kept. The absent role and
    // quoted post give no field.
    EXPECT_EQ(multipartFields(sentPosts.constFirst()), (Fields{{"content", "新帖"},
                                                               {"visibility", "public"},
                                                               {"image_urls", R"(["a.png","b c.png"])"},
                                                               {"community_id", "4"}}));
    EXPECT_EQ(sound.plays, 1);

    // The new reply replaces the successful one, so the same call now fails with the server's own
    // message.
    backend.route("POST", "/posts", FakeReply::json(FakeRecords::errorBody("CONTENT_BLOCKED", "内容违规"), 400));
    const RawApiResponse refused =
        await(posts.createPost({QStringLiteral("坏帖"), QStringLiteral("public"), {}, {}, {}, {}}));
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.message, "内容违规");
    // Still 1 from the first post: the refused one added no sound.
    EXPECT_EQ(sound.plays, 1);
}

TEST_F(PostServiceTest, WritesDropOnlyTheRememberedReadsOfChangedPosts)
{
    PostService &posts = PostService::instance();
    // The first probe only fills the memory; its result does not matter. The second must then send
    // nothing.
    readsSentAgain(posts);
    EXPECT_EQ(readsSentAgain(posts), QStringList{});

    backend.route("DELETE", "/posts/*", FakeReply::json(FakeRecords::errorBody("FORBIDDEN", "无权删除"), 403));
    EXPECT_FALSE(await(posts.deletePost(7)).success);
    // A refused delete changed no post, so every read is still remembered.
    EXPECT_EQ(readsSentAgain(posts), QStringList{});

    // Puts the normal routes back in place of the 403 reply, so that the same delete now succeeds.
    installPostRoutes(backend);
    EXPECT_TRUE(await(posts.deletePost(7)).success);
    // The "following 1" and "stats 7" reads survive the delete; the post itself, the feeds and the
    // user lists are asked for again.
    EXPECT_EQ(readsSentAgain(posts), (QStringList{"detail 7", "feed 1", "feed 2", "user 3 posts", "user 3 liked"}));

    EXPECT_TRUE(await(posts.updatePost(7, QStringLiteral("x"), QStringLiteral("public"))).success);
    EXPECT_EQ(readsSentAgain(posts), (QStringList{"detail 7", "feed 1", "feed 2", "user 3 posts", "user 3 liked"}));

    EXPECT_TRUE(await(posts.createPost({QStringLiteral("x"), QStringLiteral("public"), {}, {}, {}, {}})).success);
    // A new post can't alter the detail of post 7, so that read stays remembered while the lists
    // are dropped.
    EXPECT_EQ(readsSentAgain(posts), (QStringList{"feed 1", "feed 2", "user 3 posts", "user 3 liked"}));
}

} // namespace
