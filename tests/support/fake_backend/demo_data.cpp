/*
 * Puts the whole demo together: fixed tables of users and posts are turned into JSON records, and
 * install() registers the routes that serve them. The other demo parts get user records through a
 * callback on the same table, so a user looks alike in posts, chats and profiles. Sign-in keeps
 * its own state for the run, namely failed attempts, registered accounts and a token counter. The
 * order inside install() matters, because some parts take over paths from handlers registered
 * earlier and the conversation list reads from the chats.
 */
#include "support/fake_backend/demo_data.h"

#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/app_version_routes.h"
#include "support/fake_backend/chat_routes.h"
#include "support/fake_backend/comic_routes.h"
#include "support/fake_backend/community_routes.h"
#include "support/fake_backend/demo_chat.h"
#include "support/fake_backend/demo_chat_share.h"
#include "support/fake_backend/demo_comic.h"
#include "support/fake_backend/demo_comments.h"
#include "support/fake_backend/demo_communities.h"
#include "support/fake_backend/demo_community_chat.h"
#include "support/fake_backend/demo_composer.h"
#include "support/fake_backend/demo_conversation_list.h"
#include "support/fake_backend/demo_deployments.h"
#include "support/fake_backend/demo_discovery.h"
#include "support/fake_backend/demo_feed.h"
#include "support/fake_backend/demo_notifications.h"
#include "support/fake_backend/demo_own_profile.h"
#include "support/fake_backend/demo_profiles.h"
#include "support/fake_backend/demo_settings.h"
#include "support/fake_backend/demo_social_graph.h"
#include "support/fake_backend/demo_videos.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/media_routes.h"
#include "support/fake_backend/post_routes.h"
#include "support/fake_backend/social_routes.h"
#include "support/fake_backend/upload_routes.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>

#include <iterator>
#include <memory>

namespace {

constexpr qint64 demoUserId = 1;
constexpr qint64 secondUserId = 3;
const QString createdAt = QStringLiteral("2026-12-01T08:00:00");

struct DemoUser {
    qint64 id;
    const char *username;
    const char *displayName;
    const char *bio;
};

const DemoUser users[] = {
    {1, "demo", "演示用户", "第一次来卡沃，请多关照"},
    {2, "xiaoyu", "小雨", "周末漫展见"},
    {3, "akira", "阿明", "画画的，偶尔出 cos"},
    {4, "mochi", "麻薯", "收集徽章中"},
    {5, "qingfeng", "清风", "摄影爱好者，约拍私信"},
    {6, "tangtang", "糖糖", "手作娃衣，不定期开团"},
    {7, "linxi", "林溪", "刚入坑的新人，求带"},
    {8, "ahao", "阿豪", "模型党，高达和机甲"},
    {9, "suiyue", "岁月", "声优应援中"},
    {10, "laowang", "老王", "二手周边出售"},
    {11, "xiaohei", "小黑", "随便看看"},
};

struct DemoPost {
    const char *text;
    int pictures; // how many pictures the post carries
};

// The position decides the post's id, starting at 101, and installExplore picks posts by index.
// Inserting an entry in the middle moves both, along with the post 101 that the community chat
// shares.
const DemoPost demoPosts[] = {
    {"上海漫展的场贩清单整理好了，需要的朋友评论区自取 #漫展", 9},
    {"今天的 cos 返图！感谢摄影老师 @akira #cosplay", 4},
    {"新画的同人图，欢迎交流 #同人", 1},
    {"有人一起去下个月的广州场吗？", 0},
    {"第一次用卡沃，打个招呼 👋 顺便晒一下桌面", 2},
    {"求推荐入门的手办店，预算不多，最好是上海本地的实体店，能看实物再决定。"
     "之前网购踩过雷，盒损和掉漆都遇到过，所以这次想稳一点。"
     "有去过的朋友欢迎分享体验，也欢迎推荐二手平台的靠谱卖家 #手办 #求助",
     3},
    {"周末社团活动合影，来了好多新朋友 #社团", 5},
};

// Avatars and post pictures live in the backend's own storage: avatars are
// named by a storage path ("/storage/avatars/2.png"), post pictures mostly by
// a bare storage reference, every third one by its full address.
QJsonValue avatarOf(qint64 userId)
{
    if (userId == 4)
        return QJsonValue(); // one user without a picture shows the initial
    return QStringLiteral("/storage/avatars/%1.png").arg(userId);
}

QJsonArray picturesOf(const QString &origin, qint64 postId, int count)
{
    QJsonArray pictures;
    for (int i = 1; i <= count; ++i) {
        const QString reference = QStringLiteral("posts/%1-%2.jpg").arg(postId).arg(i);
        pictures.append(i % 3 == 0 ? origin + QStringLiteral("/storage/") + reference : reference);
    }
    return pictures;
}

QJsonObject userJson(const DemoUser &user)
{
    // Users with an even id are online, so both states appear in the demo.
    return {{"id", user.id},
            {"username", QString::fromUtf8(user.username)},
            {"email", user.id == demoUserId ? DemoData::email : QString::fromUtf8(user.username) + "@karvo.test"},
            {"display_name", QString::fromUtf8(user.displayName)},
            {"bio", QString::fromUtf8(user.bio)},
            {"avatar_url", avatarOf(user.id)},
            {"created_at", createdAt},
            {"is_online", user.id % 2 == 0},
            {"verified_roles", QJsonArray()}};
}

// An unknown id yields the first user, the demo account, so callers always get a record. A caller
// that must refuse unknown ids has to check the range itself.
const DemoUser &userById(qint64 id)
{
    for (const DemoUser &user : users) {
        if (user.id == id)
            return user;
    }
    return users[0];
}

// The counters are computed from the id, so they differ between posts yet stay the same from run
// to run: post 101 has 707 % 23 = 17 likes, 1 comment and 13231 views.
QJsonObject postJson(const QString &origin, qint64 id, const DemoPost &post, qint64 authorId)
{
    return {{"id", id},
            {"content", QString::fromUtf8(post.text)},
            {"images", picturesOf(origin, id, post.pictures)},
            {"visibility", "public"},
            {"user_id", authorId},
            {"author", userJson(userById(authorId))},
            {"like_count", id * 7 % 23},
            {"comment_count", id % 5},
            {"view_count", id * 131},
            {"is_liked", false},
            {"created_at", createdAt},
            {"topics", QJsonArray()}};
}

QJsonArray timeline(const QString &origin)
{
    QJsonArray posts;
    qint64 id = 100;
    qint64 author = 2;
    for (const DemoPost &post : demoPosts) {
        posts.append(postJson(origin, ++id, post, author));
        // Cycles through users 1 to 4: the seven posts are written by 2, 3, 4, 1, 2, 3 and 4, so
        // one of them, 104, is the demo user's own.
        author = author % 4 + 1;
    }
    return posts;
}

// The last message comes from the other user, and its id is the conversation's times 100, so
// conversation 10 lists message 1000. It counts as read exactly when nothing is unread.
QJsonObject conversationJson(qint64 id, qint64 otherUserId, const char *lastText, qint64 unread,
                             const QString &at = createdAt, const char *type = "text")
{
    const QJsonObject last{{"id", id * 100},           {"conversation_id", id},
                           {"sender_id", otherUserId}, {"content", QString::fromUtf8(lastText)},
                           {"message_type", type},     {"created_at", at},
                           {"is_read", unread == 0}};
    return {{"id", id},
            {"type", "single"},
            {"user1_id", demoUserId},
            {"user2_id", otherUserId},
            {"other_user", userJson(userById(otherUserId))},
            {"unread_count", unread},
            {"last_message", last},
            {"last_message_at", at},
            {"updated_at", at}};
}

// A community group chat; its avatar, when it has one, is a picture in storage.
QJsonObject communityConversationJson(qint64 communityId, const char *name, const QJsonValue &avatar)
{
    // The conversation id, text and time are taken from the row that also ends the seeded history,
    // so the list and the opened chat agree from the start.
    const QJsonObject last = DemoCommunityChat::newestAtStart(communityId);
    return {{"id", last.value("conversation_id")},
            {"type", "community"},
            {"community_id", communityId},
            {"community_name", QString::fromUtf8(name)},
            {"community_avatar", avatar},
            {"unread_count", 0},
            {"last_message", last},
            {"last_message_at", last.value("created_at")}};
}

// An unsigned token naming the user, shaped as the backend issues them.
QString tokenFor(qint64 userId, int serial)
{
    const auto part = [](const QByteArray &bytes) {
        return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    const QJsonObject payload{{"sub", QString::number(userId)}, {"n", serial}};
    return part(R"({"alg":"none"})") + QLatin1Char('.') + part(QJsonDocument(payload).toJson(QJsonDocument::Compact))
           + QLatin1Char('.') + part("demo");
}

// Nests the code and message under "detail", the one shape in which the refusals of the sign-in
// routes go out.
FakeReply demoRefusal(const QString &code, const QString &message, int status)
{
    return FakeReply::json(
        QJsonObject{{"detail", QJsonObject{{"code", code}, {"message", message}, {"retryable", false}}}}, status);
}

// Five wrong passwords for one address make the backend ask for a mailed
// code with that address's next sign-ins (any six digits pass here).
constexpr int demoAttemptsBeforeCode = 5;

// After the fifth failure the sixth attempt is refused unless it carries a code of six characters;
// the length is all that is compared. Addresses are counted in lower case, so a change of case
// does not start a new count.
bool codeDemanded(const QHash<QString, int> &failures, const QString &email, const QJsonObject &sent)
{
    return failures.value(email.toLower()) >= demoAttemptsBeforeCode
           && sent.value("email_code").toString().trimmed().size() != 6;
}

void installSignIn(FakeBackend &backend)
{
    // The state is shared by pointer because several handlers use it and it must outlive this
    // function. The backend itself is captured by reference and has to outlive its handlers.
    auto serial = std::make_shared<int>(0);
    auto failures = std::make_shared<QHash<QString, int>>();
    // Accounts registered in this run: their address and the user the backend made.
    auto registered = std::make_shared<QHash<QString, QPair<QJsonObject, QString>>>();
    backend.route("POST", "/auth/login", [&backend, serial, failures, registered](const RecordedRequest &request) {
        const QJsonObject sent = request.json();
        const QString email = sent.value("email").toString().trimmed();
        // Comes before the password check, so an attempt refused for a missing code does not raise
        // the count, and even the right password is refused until a code is sent.
        if (codeDemanded(*failures, email, sent))
            return demoRefusal("TOO_MANY_ATTEMPTS", QStringLiteral("登录失败次数过多，请输入邮箱验证码"), 429);
        const std::optional<qint64> userId = email == DemoData::email         ? std::optional<qint64>(demoUserId)
                                             : email == DemoData::secondEmail ? std::optional<qint64>(secondUserId)
                                                                              : std::nullopt;
        const auto account = registered->constFind(email.toLower());
        const bool known = userId || account != registered->cend();
        // The iterator is read only when the address is registered; for an unknown one it is the
        // end iterator and must not be dereferenced.
        const QString password = userId ? DemoData::password : known ? account->second : QString();
        // An unknown address gets the same answer as a wrong password and is counted as well. The
        // test of `known` is needed, because an unknown address has an empty password here, which
        // would equal a request that sends none.
        if (!known || sent.value("password").toString() != password) {
            ++(*failures)[email.toLower()];
            return demoRefusal("INVALID_CREDENTIALS", QStringLiteral("邮箱或密码错误"), 401);
        }
        // A success starts the count afresh, so five new failures are needed before a code is
        // asked for again.
        failures->remove(email.toLower());
        const QJsonObject user = userId ? userJson(userById(*userId)) : account->first;
        const QString token = tokenFor(user.value("id").toInteger(), ++*serial);
        backend.acceptToken(token);
        return FakeReply::json(QJsonObject{{"access_token", token}, {"token_type", "bearer"}, {"user", user}});
    });
    backend.route("POST", "/auth/send-otp", FakeReply::json(QJsonObject{{"message", QStringLiteral("验证码已发送")}}));
    backend.route("POST", "/auth/verify-otp", [](const RecordedRequest &request) {
        if (request.json().value("code").toString().size() != 6)
            return demoRefusal("INVALID_CODE", QStringLiteral("验证码错误"), 400);
        return FakeReply::json(QJsonObject{{"valid", true}});
    });
    backend.route("POST", "/auth/register", [&backend, serial, registered](const RecordedRequest &request) {
        const QJsonObject sent = request.json();
        const QString email = sent.value("email").toString().trimmed();
        // Checked before the id is worked out, because inserting an existing address would replace
        // its entry and leave the size unchanged, and the next account would then repeat an id.
        if (email == DemoData::email || email == DemoData::secondEmail || registered->contains(email.toLower()))
            return demoRefusal("EMAIL_TAKEN", QStringLiteral("该邮箱已注册"), 400);
        // Continues after the table: with 11 users the first registered account gets id 12, the
        // next 13. Accounts are not removed during a run, so the ids stay unique.
        const qint64 id = qint64(std::size(users)) + 1 + registered->size();
        const QJsonObject user{{"id", id},
                               {"username", sent.value("username").toString()},
                               {"email", email},
                               {"display_name", sent.value("username").toString()},
                               {"bio", ""},
                               {"created_at", createdAt},
                               {"verified_roles", QJsonArray()}};
        // Kept under the lower-case address, the form the login handler looks up, together with
        // the password it compares.
        registered->insert(email.toLower(), {user, sent.value("password").toString()});
        const QString token = tokenFor(id, ++*serial);
        backend.acceptToken(token);
        return FakeReply::json(QJsonObject{{"access_token", token}, {"token_type", "bearer"}, {"user", user}});
    });
    // Fixed at installation to the demo user's record, whichever token the request carries.
    backend.route("GET", "/auth/profile", FakeReply::json(userJson(users[0])));
    backend.route("GET", "/auth/users/*", [](const RecordedRequest &request) {
        const qint64 id = request.path.section(QLatin1Char('/'), -1).toLongLong();
        // userById would answer an unknown id with the demo user, so the range is checked first.
        // Text that is not a number becomes 0 and is refused too. Registered accounts lie beyond
        // the table and are not found here.
        if (id < 1 || id > qint64(std::size(users)))
            return demoRefusal("NOT_FOUND", QStringLiteral("用户不存在"), 404);
        return FakeReply::json(userJson(userById(id)));
    });
}

// The search tab's trending posts (its topics, people and searches are
// installDemoDiscovery's).
void installExplore(FakeBackend &backend)
{
    // Builds the same posts as timeline() gives elsewhere, so ids and counters match. The indexes
    // below pick posts 101, 102 and 107, and the table must keep at least seven entries for them.
    const QJsonArray posts = timeline(backend.origin());
    backend.route("GET", "/recommendations/trending",
                  FakeReply::json(QJsonObject{{"posts", QJsonArray{posts.at(0), posts.at(1), posts.at(6)}}}));
}

void installConversations(FakeBackend &backend, DemoConversationList::NewestMessage newest)
{
    // Covers a text, a picture and a shared post as last message, with and without unread ones,
    // and a community without an avatar. By time the order is 10, 60, 20, 30, 70: community 1's
    // message of 09:00 falls between 09:30 and 08:30.
    const QJsonArray conversations{
        conversationJson(10, 2, "周六几点集合？", 2, QStringLiteral("2026-12-01T09:30:00")),
        communityConversationJson(1, "上海漫展同好会", "/storage/avatars/community-1.png"),
        conversationJson(20, 3, "https://example.invalid/cos.jpg", 0, QStringLiteral("2026-12-01T08:30:00"), "image"),
        conversationJson(30, 4, "这个徽章你收到了吗", 1, QStringLiteral("2026-12-01T08:00:00"), "post"),
        communityConversationJson(2, "手办交流群", QJsonValue())};
    DemoConversationList::install(backend, conversations, std::move(newest));
}

} // namespace

namespace DemoData {

// The reverse of tokenFor: decodes the part between the first two dots and reads "sub", which is
// text there and not a JSON number. A token without that part, or with a "sub" that is no number,
// gives nullopt instead of user 0.
std::optional<qint64> userOfToken(const QString &token)
{
    const QJsonObject payload =
        QJsonDocument::fromJson(QByteArray::fromBase64(token.section(QLatin1Char('.'), 1, 1).toLatin1(),
                                                       QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
            .object();
    bool ok = false;
    const qint64 id = payload.value("sub").toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

void install(FakeBackend &backend)
{
    installSignIn(backend);
    installDemoFeed(backend, [](qint64 id) { return userJson(userById(id)); });
    installExplore(backend);
    installDemoChat(backend, demoUserId);
    installDemoChatShare(backend, demoUserId);
    installDemoSocialGraph(backend, demoUserId, [](qint64 id) { return userJson(userById(id)); });
    // The returned callback goes to the composer further down, so a post written in the demo is
    // counted among the topics; the discovery therefore has to be installed first.
    const auto countWrittenPost = installDemoDiscovery(backend, [](qint64 id) { return userJson(userById(id)); });
    installDemoComic(backend, demoUserId, [](qint64 id) { return userJson(userById(id)); });
    installDemoDeployments(backend);
    installDemoProfiles(backend, qint64(std::size(users)), [](qint64 id) { return userJson(userById(id)); });
    // 101 to 107 are the ids timeline() gives its posts; a post added to the table needs its id
    // here too.
    installDemoComments(backend, demoUserId, {101, 102, 103, 104, 105, 106, 107, 201, 202, 203, 204, 205},
                        [](qint64 id) { return userJson(userById(id)); });
    installDemoNotifications(backend, demoUserId, [](qint64 id) { return userJson(userById(id)); });
    installMediaRoutes(backend);
    installDemoSettings(backend, DemoData::password);
    DemoVideos::installRoutes(backend);
    // Last: its exact routes and uploaded pictures stand before the general ones.
    installDemoOwnProfile(backend, demoUserId, [](qint64 id) { return userJson(userById(id)); });
    installDemoComposer(
        backend, demoUserId, [](qint64 id) { return userJson(userById(id)); }, countWrittenPost);
    installDemoCommunities(backend, demoUserId, [](qint64 id) { return userJson(userById(id)); });
    // After the communities: the chat's exact routes stand before their general ones; members come from them.
    const std::shared_ptr<DemoCommunityChat> communityChat =
        DemoCommunityChat::install(backend, demoUserId, [](qint64 id) { return userJson(userById(id)); });
    // After the sharing (its POST routes hand everything but the read marks back) and the chats it lists.
    installConversations(backend, [communityChat](qint64 conversationId) {
        // Direct chats are asked first, and an empty answer means the id may belong to a community
        // chat, 60 or 70. The captured pointer keeps that chat object available to the list.
        const QJsonObject direct = newestDemoChatMessage(conversationId);
        return direct.isEmpty() ? communityChat->newestOnConversation(conversationId) : direct;
    });
}

void startLiveNotices(FakeBackend &backend, RealtimeRoutes &realtime)
{
    pushDemoLiveNotification(backend, realtime, [](qint64 id) { return userJson(userById(id)); });
}

// The demo goes in last because parts of it look up an earlier handler while they are being
// installed and pass it the requests they do not answer. In the reverse order the conversation
// list would make that lookup before the general chat routes were there.
void installWithEveryRoute(FakeBackend &backend)
{
    installAccountRoutes(backend);
    installPostRoutes(backend);
    installChatRoutes(backend);
    installSocialRoutes(backend);
    installCommunityRoutes(backend);
    installUploadRoutes(backend);
    installComicRoutes(backend);
    installAppVersionRoutes(backend);
    install(backend);
}

} // namespace DemoData
