/*
 * Answers for the profiles of the demo users: the user record with badges and cover, the posts a
 * user wrote or liked, and the roles on offer with some applications for them. Posts are rendered
 * once into an array in the order of profilePosts, and that position ties the tables together. The
 * per-user lists are picked from this array on each request, while user records are built afresh
 * from userJson. No request changes any of it.
 */
#include "support/fake_backend/demo_profiles.h"

#include "support/fake_backend/fake_backend.h"

#include <QJsonArray>

#include <iterator>

namespace {

// One row per badge: user 3 has two rows and gets both badges, in table order.
struct Identity {
    qint64 userId;
    const char *role;
    const char *label;
};

const Identity identities[] = {
    {2, "cosplayer", "Coser"},     {3, "creator", "画师"},  {3, "cosplayer", "Coser"},
    {5, "photographer", "摄影师"}, {6, "merchant", "商家"}, {8, "organizer", "主办方"},
};

// A post's position gives its id, 3000 + position, and is what Liked::postIndex points to. A row
// inserted before others shifts their ids, and the indexes in likes must then be adjusted.
struct ProfilePost {
    qint64 authorId;
    const char *text;
    int pictures;
    const char *createdAt;
};

// Each user's own posts, newest first; user 11 has written nothing yet.
const ProfilePost profilePosts[] = {
    {2, "周末漫展见！这次出的是原创角色，妆面试了三次才满意 #cosplay", 3, "2026-12-14T10:20:00"},
    {2, "整理了一下今年的返图，感谢每一位摄影老师 📷", 6, "2026-12-10T21:05:00"},
    {2, "有没有人知道假发怎么打理不容易毛躁？求经验", 0, "2026-12-06T13:40:00"},
    {2, "新买的道具到了，比想象中还要大 #漫展", 1, "2026-11-28T18:00:00"},
    {3, "最近在画的同人长图，进度 60%，慢慢来 #同人", 2, "2026-12-13T23:10:00"},
    {3, "约稿排单已满，明年一月再开，感谢大家支持", 0, "2026-12-08T09:30:00"},
    {3, "练习速写，一小时的成果", 1, "2026-12-01T16:45:00"},
    {4, "今天又收到两枚徽章，离集齐还差三枚！", 2, "2026-12-12T19:00:00"},
    {5, "冬日外景约拍开放中，上海地区，私信详聊 #摄影", 4, "2026-12-11T08:15:00"},
    {5, "分享一组夜景人像的布光思路", 3, "2026-12-03T22:30:00"},
    {6, "新一批娃衣上架预告，毛呢大衣款 #手作", 4, "2026-12-12T12:00:00"},
    {7, "第一次去漫展，紧张又期待", 0, "2026-12-09T20:20:00"},
    {8, "拼了三个周末的机甲终于完成，上色还在纠结", 2, "2026-12-07T17:35:00"},
    {8, "本周六模型交流会报名开始，名额 30 人 #社团", 1, "2026-12-02T10:00:00"},
    {9, "应援色灯牌做好了，演出当天见", 1, "2026-12-05T14:10:00"},
    {10, "出几件闲置周边，品相都很好，打包优先", 3, "2026-12-04T11:25:00"},
};

// Which users liked which posts (by position in profilePosts).
struct Liked {
    qint64 userId;
    int postIndex;
};

// Each index must stay below the 16 entries of profilePosts. {2, 4} means that user 2 liked the
// first post of user 3; a liked list keeps the order of these rows.
const Liked likes[] = {{2, 4}, {2, 8}, {2, 10}, {3, 0}, {3, 12}, {5, 1}, {6, 7}, {8, 5}};

// Called once for names and once for labels; both calls walk the table in the same order, so the
// entries of the two arrays belong together by position. A user without a row gets an empty array.
QJsonArray labelsOf(qint64 userId, bool names)
{
    QJsonArray labels;
    for (const Identity &identity : identities)
        if (identity.userId == userId)
            labels.append(QString::fromUtf8(names ? identity.role : identity.label));
    return labels;
}

// The full record a profile asks for: the plain user plus cover, badges and,
// for one user who chose to, the e-mail address.
QJsonObject profileJson(qint64 userId, const std::function<QJsonObject(qint64)> &userJson)
{
    QJsonObject user = userJson(userId);
    if (userId % 4 != 0)
        user.insert("cover_photo_url", QStringLiteral("storage/covers/1500x500-cover-%1.jpg").arg(userId));
    user.insert("verified_roles", labelsOf(userId, true));
    user.insert("verified_role_labels", labelsOf(userId, false));
    user.insert("show_email", userId == 3);
    return user;
}

// The figures come from the position: index 4 gives id 3004, 20 % 17 = 3 likes, 0 comments and 468
// views. is_liked depends neither on who asks nor on the likes table.
QJsonObject postJson(const QString &origin, qint64 index, const ProfilePost &post,
                     const std::function<QJsonObject(qint64)> &userJson)
{
    const qint64 id = 3000 + index;
    QJsonArray pictures;
    for (int i = 1; i <= post.pictures; ++i) {
        const QString reference = QStringLiteral("posts/%1-%2.jpg").arg(id).arg(i);
        // Even pictures get a full address and odd ones a path relative to the storage root, so
        // both forms occur: posts/3000-1.jpg, then the origin followed by
        // /storage/posts/3000-2.jpg.
        pictures.append(i % 2 == 0 ? origin + QStringLiteral("/storage/") + reference : reference);
    }
    return {{"id", id},
            {"content", QString::fromUtf8(post.text)},
            {"images", pictures},
            {"visibility", "public"},
            {"user_id", post.authorId},
            {"author", userJson(post.authorId)},
            {"like_count", index * 5 % 17},
            {"comment_count", index % 4},
            {"view_count", 80 + index * 97},
            {"is_liked", index % 5 == 1},
            {"created_at", QString::fromLatin1(post.createdAt)},
            {"topics", QJsonArray()}};
}

FakeReply postsReply(const QJsonArray &posts)
{
    // The longest list has 4 posts, so one page holds it and the requested page number is not
    // looked at.
    return FakeReply::json(QJsonObject{{"posts", posts}, {"page", 1}, {"has_more", false}});
}

void installRolesOnOffer(FakeBackend &backend)
{
    const auto role = [](const char *name, const char *label, const char *description) {
        return QJsonObject{
            {"name", name}, {"label", QString::fromUtf8(label)}, {"description", QString::fromUtf8(description)}};
    };
    const QJsonArray roles{
        role("creator", "画师", "原创插画与同人创作"),    role("cosplayer", "Coser", "角色扮演与造型创作"),
        role("photographer", "摄影师", "漫展与外景摄影"), role("organizer", "主办方", "漫展与活动主办团队"),
        role("merchant", "商家", "周边与手作店铺"),       role("musician", "音乐人", "")};
    backend.route("GET", "/roles", FakeReply::json(QJsonObject{{"roles", roles}}));
    // One application per status. Only the approved one carries links and proof images and only
    // the rejected one a review comment, so a client must cope with those keys missing.
    const QJsonArray applications{
        QJsonObject{{"id", 41},
                    {"role_name", "photographer"},
                    {"status", "approved"},
                    {"application_text", QStringLiteral("三年漫展摄影经验，作品见主页链接。")},
                    {"portfolio_links", QJsonArray{"https://example.invalid/portfolio"}},
                    {"proof_images", QJsonArray{"identity/41-1.jpg"}}},
        QJsonObject{{"id", 42},
                    {"role_name", "creator"},
                    {"status", "pending"},
                    {"application_text", QStringLiteral("长期创作同人插画，附上近期作品。")}},
        QJsonObject{{"id", 43},
                    {"role_name", "organizer"},
                    {"status", "rejected"},
                    {"application_text", QStringLiteral("负责过两次校园漫展。")},
                    {"review_comment", QStringLiteral("请补充主办活动的官方证明材料")}},
    };
    backend.route("GET", "/roles/applications",
                  FakeReply::json(QJsonObject{{"applications", applications}, {"total", applications.size()}}));
}

} // namespace

void installDemoProfiles(FakeBackend &backend, qint64 userCount, std::function<QJsonObject(qint64)> userJson)
{
    backend.route("GET", "/auth/users/*", [userJson, userCount](const RecordedRequest &request) {
        // A last segment that is no number reads as 0 and gets the 404 as well; userCount itself
        // is still a valid id.
        const qint64 id = request.path.section(QLatin1Char('/'), -1).toLongLong();
        if (id < 1 || id > userCount)
            return FakeReply::json(QJsonObject{{"detail", QJsonObject{{"code", "NOT_FOUND"},
                                                                      {"message", QStringLiteral("用户不存在")},
                                                                      {"retryable", false}}}},
                                   404);
        return FakeReply::json(profileJson(id, userJson));
    });

    QJsonArray all;
    for (qsizetype i = 0; i < qsizetype(std::size(profilePosts)); ++i)
        all.append(postJson(backend.origin(), i, profilePosts[i], userJson));
    backend.route("GET", "/posts/user/*", [all](const RecordedRequest &request) {
        // Counted from the front, since /liked may follow the id: /posts/user/5/liked splits into
        // an empty section 0, then posts, user and 5 as section 3.
        const qint64 userId = request.path.section(QLatin1Char('/'), 3, 3).toLongLong();
        QJsonArray posts;
        if (request.path.endsWith(QLatin1String("/liked"))) {
            for (const Liked &like : likes)
                if (like.userId == userId)
                    posts.append(all.at(like.postIndex));
            return postsReply(posts);
        }
        // Keeps table order, so a user's newest post comes first. An id without posts, such as 11
        // or an unknown one, gets an empty list, not a 404.
        for (const QJsonValue &post : all)
            if (post.toObject().value("user_id").toInteger() == userId)
                posts.append(post);
        return postsReply(posts);
    });
    installRolesOnOffer(backend);
}
