/*
 * Plays the signed-in account's side of the API. The profile lives in one shared record:
 * /auth/profile reads and edits it, and confirming an avatar or cover writes the picture's address
 * into it. A picture takes three steps: presign hands out a path, a PUT to that path stores the
 * bytes, and the confirm call puts the address into the profile; a GET on the path then serves the
 * bytes. The account's own and liked posts are rendered once, at install, and answered unchanged.
 */
#include "support/fake_backend/demo_own_profile.h"

#include "support/fake_backend/demo_data.h"

#include "support/fake_backend/fake_backend.h"

#include <QHash>
#include <QJsonArray>

#include <iterator>
#include <memory>

namespace {

struct OwnPost {
    qint64 id;
    qint64 authorId; // the demo user's own, or someone's the demo user liked
    const char *text;
    int pictures;
    int likes;
    const char *createdAt;
};

// The author is 0 here because installDemoOwnProfile passes the real id to postJson, which does
// not read this field.
const OwnPost ownPosts[] = {
    {901, 0, "终于把漫展的行程排好了，周六见！#漫展", 3, 12, "2026-12-14T09:30:00"},
    {902, 0, "新入手的徽章墙，还差几枚就齐了 #手办", 1, 8, "2026-12-12T20:15:00"},
    {903, 0, "今天在咖啡店画了一下午的速写，手都酸了", 0, 3, "2026-12-10T17:40:00"},
    {904, 0, "社团周末活动的合照，大家都辛苦啦 #社团", 4, 21, "2026-12-07T11:05:00"},
    {905, 0, "有人知道下个月广州场的具体时间吗？", 0, 1, "2026-12-03T08:50:00"},
};

const OwnPost likedPosts[] = {
    {951, 2, "这次的原创角色妆面试了三次，终于满意了 #cosplay", 2, 35, "2026-12-13T10:20:00"},
    {952, 3, "同人长图进度 80%，下周放出完整版 #同人", 1, 48, "2026-12-11T22:10:00"},
    {953, 5, "冬日外景样片，冷是真的冷 #摄影", 3, 27, "2026-12-09T15:00:00"},
};

// Comments and views follow from the likes in whole numbers: 12 likes give 3 comments and 108
// views, 3 likes give 0 and 27.
QJsonObject postJson(const QString &origin, const OwnPost &post, qint64 authorId, bool liked,
                     const std::function<QJsonObject(qint64)> &userJson)
{
    QJsonArray images;
    for (int i = 1; i <= post.pictures; ++i)
        images.append(origin + QStringLiteral("/storage/own/%1-%2.jpg").arg(post.id).arg(i));
    return {{"id", post.id},
            {"content", QString::fromUtf8(post.text)},
            {"images", images},
            {"visibility", "public"},
            {"user_id", authorId},
            {"author", userJson(authorId)},
            {"like_count", post.likes},
            {"comment_count", post.likes / 4},
            {"view_count", post.likes * 9},
            {"is_liked", liked},
            {"created_at", QString::fromUtf8(post.createdAt)}};
}

// serial only grows, so two uploads with the same file name get different paths and neither
// replaces the other.
struct Uploads {
    QHash<QString, QByteArray> stored; // by path under the server
    int serial = 0;
};

} // namespace

void installDemoOwnProfile(FakeBackend &backend, qint64 demoUserId, std::function<QJsonObject(qint64)> userJson)
{
    auto me = std::make_shared<QJsonObject>(userJson(demoUserId));
    me->insert("cover_photo_url", QStringLiteral("storage/covers/1500x500-own-cover.jpg"));
    me->insert("show_email", true);
    backend.route("GET", "/auth/profile", [me, demoUserId, userJson](const RecordedRequest &request) {
        // A token that maps to no user counts as the demo user's. Another account's token gets
        // that user's plain record, without the edits kept in me.
        const qint64 signedIn = DemoData::userOfToken(request.queryValue("access_token")).value_or(demoUserId);
        return FakeReply::json(signedIn == demoUserId ? *me : userJson(signedIn));
    });
    backend.route("PUT", "/auth/profile", [me](const RecordedRequest &request) {
        const QJsonObject changes = request.json();
        // Other keys in the body are ignored and a missing key keeps its value; a key that is
        // present overwrites, even with null or an empty text.
        for (const char *key : {"display_name", "bio", "cover_photo_url"})
            if (changes.contains(QLatin1String(key)))
                me->insert(QLatin1String(key), changes.value(QLatin1String(key)));
        return FakeReply::json(*me);
    });

    // The author record is embedded now, so later profile edits do not show in these posts.
    QJsonArray own;
    for (const OwnPost &post : ownPosts)
        own.append(postJson(backend.origin(), post, demoUserId, false, userJson));
    QJsonArray liked;
    for (const OwnPost &post : likedPosts)
        liked.append(postJson(backend.origin(), post, post.authorId, true, userJson));
    // Each post opens on its own page and takes likes.
    for (const QJsonArray *list : {&own, &liked}) {
        for (const QJsonValue &entry : *list) {
            const QJsonObject post = entry.toObject();
            const QString path = QStringLiteral("/posts/%1").arg(post.value("id").toInteger());
            backend.route("GET", path, FakeReply::json(QJsonObject{{"post", post}}));
            backend.route("POST", path + QStringLiteral("/like"), FakeReply::json(QJsonObject{{"liked", true}}));
            backend.route("DELETE", path + QStringLiteral("/like"), FakeReply::json(QJsonObject{{"liked", false}}));
        }
    }
    const QString base = QStringLiteral("/posts/user/%1").arg(demoUserId);
    backend.route("GET", base, FakeReply::json(QJsonObject{{"posts", own}, {"total", own.size()}}));
    backend.route("GET", base + QStringLiteral("/liked"),
                  FakeReply::json(QJsonObject{{"posts", liked}, {"total", liked.size()}}));

    auto uploads = std::make_shared<Uploads>();
    backend.route("POST", "/upload/presign", [&backend, uploads](const RecordedRequest &request) {
        const QJsonObject body = request.json();
        // The first upload, with type avatar and file name me.png, gets
        // /storage/uploads/avatar/1-me.png. sizeof counts the terminating zero, hence the - 1
        // below: mid cuts 9 characters and cos_key becomes uploads/avatar/1-me.png.
        const QString path = QStringLiteral("/storage/uploads/%1/%2-%3")
                                 .arg(body.value("upload_type").toString())
                                 .arg(++uploads->serial)
                                 .arg(body.value("filename").toString());
        return FakeReply::json(QJsonObject{{"upload_url", backend.origin() + path + QStringLiteral("?sig=demo")},
                                           {"cos_key", path.mid(int(sizeof("/storage/")) - 1)},
                                           {"public_url", backend.origin() + path}});
    });
    backend.route("PUT", "/storage/uploads/*", [uploads](const RecordedRequest &request) {
        // Keyed by the path, which must come without the query for a GET on the public address to
        // find what was PUT to the signed one. A second PUT to the same path replaces the bytes.
        uploads->stored.insert(request.path, request.body);
        return FakeReply::empty(200);
    });
    backend.route("GET", "/storage/uploads/*", [uploads](const RecordedRequest &request) {
        const auto found = uploads->stored.constFind(request.path);
        if (found == uploads->stored.cend())
            return FakeReply::empty(404);
        // The type is judged by the ending of the path alone; anything but .png is served as JPEG.
        return FakeReply::text(*found, 200, request.path.endsWith(QLatin1String(".png")) ? "image/png" : "image/jpeg");
    });
    backend.route("POST", "/upload/confirm", FakeReply::json(QJsonObject{}));
    for (const bool avatar : {true, false}) {
        const char *key = avatar ? "avatar_url" : "cover_photo_url";
        backend.route("POST", avatar ? "/upload/avatar/confirm" : "/upload/cover/confirm",
                      [me, key](const RecordedRequest &request) {
            const QString url = request.json().value("url").toString();
            me->insert(QLatin1String(key), url);
            return FakeReply::json(QJsonObject{{QLatin1String(key), url}});
        });
    }
}
