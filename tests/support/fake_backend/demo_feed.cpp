/*
 * Builds 60 made-up posts once and answers the timeline, detail, statistics, view and like
 * requests for them from memory. basePost works out a post's contents from its id, withQuotes
 * nests earlier posts into it, and the results go into one FeedWorld that the route handlers
 * share. The generated posts do not change after that: a like request only records an override by
 * post id, and withLikeState applies the overrides to a copy whenever a post is sent. The bases
 * must be complete before the first withQuotes call, which looks quoted posts up among them.
 */
#include "support/fake_backend/demo_feed.h"

#include "support/fake_backend/fake_backend.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>

#include <iterator>
#include <memory>

namespace {

constexpr int feedPageSize = 20;
constexpr int postCount = 60;
constexpr qint64 firstPostId = 201;

// Used in turn by index % std::size(sentences): with 12 entries, posts 201 and 213 read the same.
// The last entry is two adjacent literals that join into one text.
const char *const sentences[] = {
    "周末的漫展返图来啦，这次人好多，排了两个小时才进场 #漫展",
    "新买的手办到了，涂装比预想的还要精细，开箱记录一下 #手办",
    "求问有没有一起去广州场的朋友？可以拼车 @xiaoyu",
    "今天试了新的妆面，自我感觉良好 #cosplay",
    "社团招新啦，欢迎喜欢画画的同学加入 #社团",
    "熬夜把这张同人图画完了，背景改了三次 #同人",
    "谁懂啊，抽到了隐藏款！",
    "分享一下这次场贩买到的东西，钱包已经空了 #漫展",
    "摄影练习，感谢 @akira 当模特",
    "下雨天就适合在家拼模型 #手办",
    "第一次出 cos，紧张到忘词了哈哈",
    "整理了一份新人逛展指南：带好充电宝、水和零钱，提前看好场馆地图，"
    "热门摊位开场就去，签售要早点排队 #漫展 #求助",
};

QJsonArray feedPicturesOf(const QString &origin, qint64 postId, int count)
{
    QJsonArray pictures;
    for (int i = 1; i <= count; ++i) {
        // Some pictures tall, some wide, so the gallery's layouts all show.
        const QString size = (postId + i) % 3 == 0 ? QStringLiteral("810x1080-") : QString();
        pictures.append(origin + QStringLiteral("/storage/feed/%1%2-%3.jpg").arg(size).arg(postId).arg(i));
    }
    return pictures;
}

qint64 authorOf(qint64 postId)
{
    return 2 + postId % 10; // demo users 2 to 11
}

// The post without its quote: text, pictures (none on every fourth post,
// up to nine), a video on one post, counts and an age that grows down the list.
QJsonObject basePost(const QString &origin, const std::function<QJsonObject(qint64)> &userJson, qint64 id)
{
    const int index = int(id - firstPostId);
    const qint64 author = index == 3 ? 1 : authorOf(id); // one post of the demo user's own
    // Index 2 gives 1 + 10 % 9 = 2 pictures and index 7 gives none. Index 5 would get 8, but the
    // images entry passes 0 for it, so the video post carries no pictures.
    const int pictures = index % 4 == 3 ? 0 : 1 + (index * 5) % 9;
    QJsonObject post{{"id", id},
                     {"content", QString::fromUtf8(sentences[index % std::size(sentences)])},
                     {"images", feedPicturesOf(origin, id, index == 5 ? 0 : pictures)},
                     {"visibility", "public"},
                     {"user_id", author},
                     {"author", userJson(author)},
                     {"like_count", (index * 37) % 1500 + (index == 1 ? 12'345 : 0)},
                     {"comment_count", index % 6},
                     {"view_count", 100 + index * 431},
                     {"is_liked", index % 7 == 2},
                     {"created_at", QDateTime(QDate(2026, 12, 14), QTime(12, 0))
                                        .addSecs(-1800LL * index)
                                        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))},
                     {"topics", QJsonArray()}};
    if (index == 5)
        post.insert("video_url", origin + QStringLiteral("/storage/videos/clip-%1.avi").arg(id));
    return post;
}

// Quotes: every seventh post quotes the one before it, which quotes the one
// before it in turn, one to five posts deep (deeper than a thread shows); one
// of them quotes a post that was withdrawn.
QJsonObject withQuotes(const QHash<qint64, QJsonObject> &bases, qint64 id, int quotesLeft = -1)
{
    // Starts from the bare post, so a quoted post shows only the quotes this chain still grants
    // it, not those it has on the timeline itself.
    QJsonObject post = bases.value(id);
    const int index = int(id - firstPostId);
    // A negative quotesLeft marks the outermost post, the only one that picks a depth. Index 20
    // also matches the every-seventh rule (20 % 7 is 6), so it must be caught before the depth is
    // computed.
    if (quotesLeft < 0) {
        if (index == 20) {
            post.insert("quoted_post_id", 9999);
            post.insert("quoted_post_unavailable", true);
            return post;
        }
        // Index 6 gives depth 1, index 13 gives 2 and index 34 gives 1 + 4 = 5; at index 41 the
        // cycle is back at 1. Each level passes on one less, which ends the recursion.
        quotesLeft = index % 7 == 6 ? 1 + (index / 7) % 5 : 0;
    }
    if (quotesLeft > 0 && bases.contains(id - 1)) {
        post.insert("quoted_post_id", id - 1);
        post.insert("quoted_post", withQuotes(bases, id - 1, quotesLeft - 1));
    }
    return post;
}

// liked holds only the posts that were liked or unliked through the routes; for a post missing
// from it the generated is_liked stands.
struct FeedWorld {
    QList<QJsonObject> posts; // server order, newest first
    QHash<qint64, int> indexOf;
    QHash<qint64, bool> liked;
};

// The post and the posts it quotes as they stand now.
QJsonObject withLikeState(const FeedWorld &world, QJsonObject post)
{
    const qint64 id = post.value("id").toInteger();
    if (world.liked.contains(id)) {
        // The count moves only when the override differs from the generated state, so repeated
        // requests do not add up. Post 203 starts out liked with 74 likes: an unlike shows 73, a
        // second unlike still 73, a new like 74.
        const bool wasLiked = post.value("is_liked").toBool();
        const bool liked = world.liked.value(id);
        post.insert("is_liked", liked);
        post.insert("like_count", post.value("like_count").toInteger() + (liked == wasLiked ? 0 : (liked ? 1 : -1)));
    }
    // Quoted posts are treated the same at each depth, so a post liked on its own page also shows
    // the like where it is quoted.
    if (post.value("quoted_post").isObject())
        post.insert("quoted_post", withLikeState(world, post.value("quoted_post").toObject()));
    return post;
}

// Pages count from 1. Page 3 of the full timeline covers positions 40 to 59 and reports has_more
// as 60 < 60, false; a page past the end has an empty list.
FakeReply page(const FeedWorld &world, const QList<QJsonObject> &posts, int number)
{
    QJsonArray items;
    for (int i = (number - 1) * feedPageSize; i < qMin(int(posts.size()), number * feedPageSize); ++i)
        items.append(withLikeState(world, posts.at(i)));
    return FakeReply::json(
        QJsonObject{{"posts", items}, {"page", number}, {"has_more", number * feedPageSize < posts.size()}});
}

} // namespace

void installDemoFeed(FakeBackend &backend, std::function<QJsonObject(qint64)> userJson)
{
    auto world = std::make_shared<FeedWorld>();
    QHash<qint64, QJsonObject> bases;
    for (qint64 id = firstPostId; id < firstPostId + postCount; ++id)
        bases.insert(id, basePost(backend.origin(), userJson, id));
    // Newest first: the highest id leads the timeline.
    for (qint64 id = firstPostId + postCount - 1; id >= firstPostId; --id) {
        world->indexOf.insert(id, int(world->posts.size()));
        world->posts.append(withQuotes(bases, id));
    }
    // Authors 2 and 3 have the ids ending in 0 and 1, which makes 12 posts, a single page. These
    // copies carry no like state; page adds it per request.
    QList<QJsonObject> followed;
    for (const QJsonObject &post : std::as_const(world->posts)) {
        const qint64 author = post.value("user_id").toInteger();
        if (author == 2 || author == 3)
            followed.append(post);
    }

    // Exact paths only, so the default answers for other posts and facets stay reachable.
    backend.route("GET", "/posts/", [world](const RecordedRequest &request) {
        return page(*world, world->posts, qMax(1, request.queryValue("page").toInt()));
    });
    backend.route("GET", "/posts/related-to-me", [world, followed](const RecordedRequest &request) {
        return page(*world, followed, qMax(1, request.queryValue("page").toInt()));
    });
    for (auto it = world->indexOf.cbegin(); it != world->indexOf.cend(); ++it) {
        const qint64 id = it.key();
        const QString base = QStringLiteral("/posts/%1").arg(id);
        const auto current = [world, id] { return withLikeState(*world, world->posts.at(world->indexOf.value(id))); };
        backend.route("GET", base, [current](const RecordedRequest &) {
            return FakeReply::json(QJsonObject{{"post", current()}});
        });
        backend.route("GET", base + "/stats", [current](const RecordedRequest &) {
            const QJsonObject post = current();
            return FakeReply::json(QJsonObject{{"views", post.value("view_count")},
                                               {"likes", post.value("like_count")},
                                               {"comments", post.value("comment_count")}});
        });
        backend.route("POST", base + "/view", FakeReply::json(QJsonObject{{"message", "ok"}}));
        for (const bool liked : {true, false})
            backend.route(liked ? "POST" : "DELETE", base + "/like",
                          [world, id, liked, current](const RecordedRequest &) {
                // Recorded before current() runs, so the like_count in the answer already includes
                // this change.
                world->liked.insert(id, liked);
                return FakeReply::json(QJsonObject{{"liked", liked}, {"like_count", current().value("like_count")}});
            });
    }
}
