/*
 * Answers the comment requests under the demo posts from memory. Installing it seeds a thread for
 * each given post, then registers handlers that share one Store, so a new comment, a deletion or a
 * like shows in later reads. Comments live in one table by id, while threads and reply lists hold
 * only ids that page() turns into JSON. Seeding and posting both go through Store::comment, which
 * keeps the parent's reply list and its reply_count in step.
 */
#include "support/fake_backend/demo_comments.h"

#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>

#include <memory>

namespace {

constexpr int commentsPageSize = 20;
constexpr int replyPageSize = 10;

// seed() indexes this list modulo 15 and the answers modulo 6, both written as literals, so a
// change in either list's length has to be made there too.
const char *const commentRemarks[] = {
    "清单太有用了，收藏了！",
    "请问场贩几点开始排队？",
    "同去同去，周六见",
    "第二张图的摊位在哪个馆？",
    "去年的场贩我没抢到，今年一定要早点去",
    "感谢整理，已转给社团的朋友",
    "有没有人拼车从浦东出发？",
    "这次的限定徽章好好看",
    "求问有没有无料可以领",
    "楼主辛苦了 🙏",
    "我也想去，可惜要加班",
    "场馆里人多，记得带充电宝",
    "第一次去漫展，有什么要注意的吗",
    "已经在路上了！",
    "画师本人也会来吗？",
};

const char *const answers[] = {
    "九点开馆，建议八点前到", "在二号馆，进门右手边", "带好身份证，有安检",
    "我也在找，有消息告诉你", "可以一起拼车，私信我", "无料一般中午前就发完了",
};

struct DemoComment {
    QJsonObject json;
    QList<qint64> replies; // ids, oldest first
};

// What the backend keeps: every comment by id, and each post's top-level comments, newest first.
struct Store {
    qint64 demoUserId = 0;
    std::function<QJsonObject(qint64)> userJson;
    // Raised before use, so the first comment gets 70001. Id 0 is never given out, which lets
    // remove() read a null parent_id as 0 and find no parent.
    qint64 nextId = 70000;
    QHash<qint64, DemoComment> comments;
    QHash<qint64, QList<qint64>> threads; // post id -> top-level comment ids

    QJsonObject comment(qint64 postId, qint64 authorId, const QString &text, int minutesAgo,
                        std::optional<qint64> parentId = std::nullopt, std::optional<qint64> addressed = std::nullopt)
    {
        // The like count comes from the id and so is repeatable: 70001 * 7 = 490007, which leaves
        // 11 modulo 13.
        const qint64 id = ++nextId;
        const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-60LL * minutesAgo);
        QJsonObject json{{"id", id},
                         {"post_id", postId},
                         {"content", text},
                         {"user_id", authorId},
                         {"author", userJson(authorId)},
                         {"parent_id", parentId ? QJsonValue(*parentId) : QJsonValue()},
                         {"reply_to_user_id", addressed ? QJsonValue(*addressed) : QJsonValue()},
                         {"reply_to_user", addressed ? QJsonValue(userJson(*addressed)) : QJsonValue()},
                         {"like_count", int((id * 7) % 13)},
                         {"is_liked", false},
                         {"reply_count", 0},
                         {"created_at", at.toString(Qt::ISODate).chopped(1)}}; // the server's zone-less UTC
        // Insert before taking the reference to the parent below, because an insertion may rehash
        // the table and invalidate references into it.
        comments.insert(id, {json, {}});
        if (parentId) {
            // operator[] would create an empty record for an unknown parent, so callers pass only
            // ids already in the table: seed() a comment it just made, the POST handler one it has
            // looked up.
            DemoComment &parent = comments[*parentId];
            parent.replies.append(id);
            parent.json.insert("reply_count", parent.replies.size());
        } else {
            threads[postId].prepend(id);
        }
        return json;
    }

    QJsonArray page(const QList<qint64> &ids, int page, int size) const
    {
        QJsonArray list;
        // Pages count from 1. With 26 ids and size 20, page 2 covers indexes 20 to 25, and a page
        // past the end gives an empty array.
        for (qint64 index = qint64(page - 1) * size; index < qMin<qint64>(ids.size(), qint64(page) * size); ++index)
            list.append(comments.value(ids.at(index)).json);
        return list;
    }

    void remove(qint64 id)
    {
        // take() gives an empty record for an unknown id; its parent_id then reads as 0 and
        // nothing changes.
        const DemoComment gone = comments.take(id);
        for (qint64 reply : gone.replies)
            comments.remove(reply);
        const qint64 parentId = gone.json.value("parent_id").toInteger();
        if (comments.contains(parentId)) {
            DemoComment &parent = comments[parentId];
            parent.replies.removeAll(id);
            parent.json.insert("reply_count", parent.replies.size());
        }
        for (QList<qint64> &thread : threads)
            thread.removeAll(id);
    }

    // A thread: its comments newest first, every third one with answers below it.
    void seed(qint64 postId, int count, int seedOffset)
    {
        const int others[] = {2, 3, 5, 6, 7, 8, 9, 10};
        // Runs from the oldest to the newest because comment() prepends: i = 0 is made last, is 10
        // minutes old and ends up first, with i = 1 at 47 minutes behind it.
        for (int i = count - 1; i >= 0; --i) {
            const qint64 author = others[(i + seedOffset) % 8];
            const QJsonObject top =
                comment(postId, author, QString::fromUtf8(commentRemarks[(i + seedOffset) % 15]), 10 + i * 37);
            const qint64 topId = top.value("id").toInteger();
            // Twelve answers under the newest comment overflow a reply page of ten, so its replies
            // take two pages.
            const int answerCount = i == 0 ? 12 : (i % 3 == 0 ? 2 : 0);
            for (int a = 0; a < answerCount; ++a) {
                // Even answers come from the list above and odd ones from the demo account. Each
                // is dated a minute after the one before, matching the oldest-first reply list.
                const qint64 replier = a % 2 == 0 ? others[(i + a + 3) % 8] : demoUserId;
                comment(postId, replier, QString::fromUtf8(answers[(i + a) % 6]), 5 + i * 30 - a, topId,
                        a > 0 ? std::optional<qint64>(author) : std::nullopt);
            }
        }
    }
};

FakeReply liked(Store &store, qint64 id, bool like)
{
    if (!store.comments.contains(id))
        return FakeReply::json(FakeRecords::errorBody("NOT_FOUND", QStringLiteral("评论不存在")), 404);
    QJsonObject &json = store.comments[id].json;
    // Counts only a real change of state, so liking twice adds one like and unliking an unliked
    // comment takes none away.
    if (json.value("is_liked").toBool() != like) {
        json.insert("is_liked", like);
        json.insert("like_count", qMax<qint64>(0, json.value("like_count").toInteger() + (like ? 1 : -1)));
    }
    return FakeReply::json(QJsonObject{{"liked", like}, {"like_count", json.value("like_count")}});
}

} // namespace

void installDemoComments(FakeBackend &backend, qint64 demoUserId, const QList<qint64> &postIds,
                         std::function<QJsonObject(qint64)> userJson)
{
    // The handlers hold the store by shared pointer, which keeps it alive after this function
    // returns.
    auto store = std::make_shared<Store>();
    store->demoUserId = demoUserId;
    store->userJson = std::move(userJson);
    // The first post gets 26 comments, more than one page of 20; the later ones get 2 to 5, for
    // example 3 for i = 1 and 2 for i = 4.
    for (int i = 0; i < postIds.size(); ++i)
        store->seed(postIds.at(i), i == 0 ? 26 : 2 + i % 4, i);

    for (qint64 postId : postIds) {
        const QString path = QStringLiteral("/posts/%1/comments").arg(postId);
        backend.route("GET", path, [store, postId](const RecordedRequest &request) {
            // A missing or unreadable page reads as 0 and becomes page 1. For twelve replies
            // has_more is true on page 1 (10 < 12) and false on page 2 (20 < 12).
            const int page = qMax(1, request.queryValue("page").toInt());
            const qint64 parentId = request.queryValue("parent_id").toLongLong();
            if (parentId > 0) {
                const QList<qint64> replies = store->comments.value(parentId).replies;
                return FakeReply::json(QJsonObject{{"comments", store->page(replies, page, replyPageSize)},
                                                   {"has_more", page * replyPageSize < replies.size()}});
            }
            const QList<qint64> thread = store->threads.value(postId);
            return FakeReply::json(
                QJsonObject{{"comments", store->page(thread, page, commentsPageSize)}, {"total", thread.size()}});
        });
        backend.route("POST", path, [store, postId](const RecordedRequest &request) {
            const QJsonObject sent = request.json();
            const QString text = sent.value("content").toString().trimmed();
            if (text.isEmpty())
                return FakeReply::json(FakeRecords::errorBody("VALIDATION_ERROR", QStringLiteral("评论内容不能为空")),
                                       422);
            std::optional<qint64> parentId;
            // An absent, null or unknown parent_id leaves parentId unset, and the text becomes a
            // top-level comment.
            if (store->comments.contains(sent.value("parent_id").toInteger()))
                parentId = sent.value("parent_id").toInteger();
            std::optional<qint64> addressed;
            if (sent.contains("reply_to_user_id"))
                addressed = sent.value("reply_to_user_id").toInteger();
            const QJsonObject created = store->comment(postId, store->demoUserId, text, 0, parentId, addressed);
            return FakeReply::json(QJsonObject{{"comment", created}});
        });
    }
    backend.route("DELETE", "/comments/*", [store](const RecordedRequest &request) {
        // Likes share the wildcard with deletion, so the ending must be tested first or taking
        // back a like would delete the comment.
        if (request.path.endsWith("/like"))
            return liked(*store, FakeRecords::pathId(request.path, 1), false);
        store->remove(FakeRecords::pathId(request.path));
        return FakeReply::json(QJsonObject{{"message", QStringLiteral("评论已删除")}});
    });
    backend.route("POST", "/comments/*", [store](const RecordedRequest &request) {
        return liked(*store, FakeRecords::pathId(request.path, 1), true);
    });
}
