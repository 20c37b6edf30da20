/*
 * Plays the community part of the backend from an in-memory World seeded with six communities.
 * Handlers split the path into an id and a remainder, look the community up and read or change it
 * in place, so a join, ban or announcement shows in later answers. What the demo account may see
 * or do follows from its role in the member list, and communityJson derives its role and status
 * afresh for each answer. Chat paths, and GET, POST and DELETE paths not handled here, go to the
 * handlers that were registered before, which must therefore be fetched before the new routes are
 * added.
 */
#include "support/fake_backend/demo_communities.h"

#include "support/fake_backend/fake_backend.h"

#include <QJsonArray>
#include <QList>

#include <algorithm>
#include <memory>

namespace {

// The role is compared as plain text: "owner" and "admin" open the management lists, and "owner"
// also guards against leaving, removal and role changes.
struct Member {
    qint64 userId;
    QString role;
};

// An empty message or createdAt is sent as null, as with seeded request 803.
struct JoinRequest {
    qint64 id;
    qint64 userId;
    QString message;
    QString createdAt;
};

struct Announcement {
    qint64 id;
    QString title;
    QString content;
    bool pinned;
    qint64 authorId;
};

struct Ban {
    qint64 userId;
    QString reason;
};

// Built as an aggregate from the first five texts and the id, so the order of the fields matters
// to the initializers in seed() and in the create handler.
struct DemoCommunity {
    qint64 id;
    QString name;
    QString description;
    QString rules;
    QString joinPolicy;
    bool hasAvatar = true;
    bool hasBanner = true;
    qint64 extraMembers = 0; // members beyond the listed ones, for the counts
    QList<Member> members{};
    // Separate from `requests`: this list only decides whether my_status is "pending", while
    // `requests` is what managers list, approve or reject. The demo account's own join goes here
    // and adds no JoinRequest.
    QList<qint64> pending{}; // users whose request waits
    QList<JoinRequest> requests{};
    QList<Announcement> announcements{};
    QList<Ban> bans{};
    QList<QJsonObject> posts{};
};

struct World {
    QList<DemoCommunity> communities;
    // Shared by new communities and new announcements and raised before use, so the first gets
    // 9001, well above the seeded ids.
    qint64 nextId = 9000;
};

const QString communityCreatedAt = QStringLiteral("2026-11-20T10:00:00");

// An empty string means the user is not a member, and callers test for that.
QString roleOf(const DemoCommunity &community, qint64 userId)
{
    for (const Member &member : community.members) {
        if (member.userId == userId)
            return member.role;
    }
    return {};
}

// The pointer leads into the world's list, so it holds only until a community is added or removed.
// Handlers look it up again for each request and do not keep it.
DemoCommunity *find(World &world, qint64 id)
{
    for (DemoCommunity &community : world.communities) {
        if (community.id == id)
            return &community;
    }
    return nullptr;
}

FakeReply refusal(const QString &code, const QString &message, int status)
{
    return FakeReply::json(
        QJsonObject{{"detail", QJsonObject{{"code", code}, {"message", message}, {"retryable", false}}}}, status);
}

FakeReply ok(const QString &message = QStringLiteral("操作成功"))
{
    return FakeReply::json(QJsonObject{{"message", message}});
}

// Derives the counts and the date from the id and the likes so they stay the same between runs.
// Post 901 with 42 likes gets 42 % 7 = 0 comments, 42 * 23 + 40 = 1006 views and the date
// 2026-12-02T11:30:00, since 901 leaves 1 both modulo 9 and modulo 10. The remainders keep the day
// at 1 to 9 and the hour at 10 to 19, so the pattern always yields a valid time.
QJsonObject postJson(const QString &origin, const std::function<QJsonObject(qint64)> &userJson, qint64 id,
                     qint64 communityId, qint64 authorId, const char *text, int pictures, int likes)
{
    QJsonArray images;
    for (int i = 1; i <= pictures; ++i)
        images.append(origin + QStringLiteral("/storage/community-posts/%1-%2.jpg").arg(id).arg(i));
    return {{"id", id},
            {"content", QString::fromUtf8(text)},
            {"images", images},
            {"visibility", "public"},
            {"user_id", authorId},
            {"author", userJson(authorId)},
            {"community_id", communityId},
            {"like_count", likes},
            {"comment_count", likes % 7},
            {"view_count", likes * 23 + 40},
            {"is_liked", false},
            {"created_at", QStringLiteral("2026-12-0%1T1%2:30:00").arg(1 + id % 9).arg(id % 10)},
            {"topics", QJsonArray()}};
}

// Gives the demo account a different standing in each kind of community: owner of 1, member of 2,
// waiting in 4 and a stranger in 3, 5 and 6, whose policies are approval, open and invite.
// Changing a role or policy here changes which branches of the handlers can be reached from the
// start.
QList<DemoCommunity> seed(const QString &origin, const std::function<QJsonObject(qint64)> &userJson, qint64 demo)
{
    const auto posts =
        [&](qint64 communityId, std::initializer_list<std::tuple<qint64, qint64, const char *, int, int>> rows) {
        QList<QJsonObject> list;
        for (const auto &[id, author, text, pictures, likes] : rows)
            list.append(postJson(origin, userJson, id, communityId, author, text, pictures, likes));
        return list;
    };
    QList<DemoCommunity> list;
    // The only seeded community that the demo account manages, so it is the one whose join
    // requests and bans it can read at the start; elsewhere both answer 403.
    DemoCommunity expo{
        1, QStringLiteral("上海漫展同好会"), QStringLiteral("上海及周边漫展情报、场贩清单、拼车拼房，一起逛展不迷路。"),
        QStringLiteral("1. 禁止倒卖黄牛票\n2. 返图请注明摄影与出镜\n3. 友善交流，不引战"), QStringLiteral("approval")};
    expo.extraMembers = 124;
    expo.members = {{demo, "owner"}, {3, "admin"}, {2, "member"}, {5, "member"}, {6, "member"}, {9, "member"}};
    expo.requests = {{801, 7, QStringLiteral("刚入坑，想跟大家一起去下个月的展！"), "2026-12-14T09:05:00"},
                     {802, 8, QStringLiteral("模型党，求组队逛场贩"), "2026-12-13T21:40:00"},
                     {803, 10, QString(), QString()}};
    expo.announcements = {
        {701, QStringLiteral("十二月场次集合时间"), QStringLiteral("周六上午 9:00 在二号门集合，迟到请在群里说一声。"),
         true, demo},
        {702, QStringLiteral("返图征集"), QStringLiteral("上周场次的返图请发在社群动态，带上 #返图 话题。"), false, 3}};
    expo.bans = {{11, QStringLiteral("多次发布广告")}};
    expo.posts = posts(1, {{901, 3, "十二月场贩清单整理好了，需要的自取，欢迎补充遗漏的摊位 #漫展", 3, 42},
                           {902, 2, "周六有人拼车吗？从徐汇出发，还剩两个座位", 0, 8},
                           {903, 5, "上周的返图来啦，感谢各位出镜老师 #返图", 4, 67},
                           {904, 6, "新做的娃衣带去展会摆摊，欢迎来看看", 2, 19}});
    list.append(expo);

    DemoCommunity figures{2, QStringLiteral("手办交流群"),
                          QStringLiteral("手办开箱、涂装交流、防坑指南，欢迎各位模型党。"),
                          QStringLiteral("晒图请附上作品名与厂商；交易请走担保。"), QStringLiteral("open")};
    figures.extraMembers = 311;
    figures.members = {{8, "owner"}, {4, "admin"}, {demo, "member"}, {3, "member"}};
    figures.posts = posts(2, {{911, 8, "新入的机甲完成涂装，第一次尝试旧化效果 #手办", 2, 88},
                              {912, 4, "盒损求助：商家不给退怎么办？", 0, 12}});
    list.append(figures);

    DemoCommunity drawing{3, QStringLiteral("同人绘画研究所"),
                          QStringLiteral("同人创作、板绘技巧、约稿避雷，每周一次主题绘。"), QString(),
                          QStringLiteral("approval")};
    drawing.extraMembers = 2048;
    drawing.members = {{3, "owner"}, {6, "member"}};
    drawing.posts = posts(3, {{921, 3, "本周主题绘：冬日限定，截止周日晚上 #同人", 1, 153}});
    list.append(drawing);

    // The demo account is in `pending` but not in `members`, so my_role is null and my_status is
    // "pending" until it withdraws through /members/me.
    DemoCommunity cosplay{4, QStringLiteral("Cosplay 摄影棚"), QStringLiteral("约拍、后期、布光，摄影和出镜互相成就。"),
                          QStringLiteral("约拍请先确认档期与尺度，尊重每一位出镜老师。"), QStringLiteral("approval")};
    cosplay.extraMembers = 87;
    cosplay.members = {{5, "owner"}};
    cosplay.pending = {demo};
    list.append(cosplay);

    DemoCommunity voice{5, QStringLiteral("声优应援站"), QStringLiteral("应援物料、活动情报、广播剧安利。"), QString(),
                        QStringLiteral("open")};
    voice.extraMembers = 560;
    voice.members = {{9, "owner"}, {2, "member"}};
    list.append(voice);

    // Without an avatar, banner or description: both picture addresses are null, and a keyword can
    // match only the name.
    DemoCommunity market{6, QStringLiteral("二手周边交易所"), QString(), QStringLiteral("仅限邀请，交易自负。"),
                         QStringLiteral("invite")};
    market.hasAvatar = false;
    market.hasBanner = false;
    market.extraMembers = 33;
    market.members = {{10, "owner"}};
    list.append(market);
    return list;
}

// Describes a community as the demo account sees it. member_count adds the unlisted members, so
// community 1 reports 6 + 124 = 130, and a join or removal still moves it by one. Without an owner
// in the list owner_id is 0.
QJsonObject communityJson(const QString &origin, const DemoCommunity &community, qint64 demo)
{
    const QString role = roleOf(community, demo);
    qint64 owner = 0;
    for (const Member &member : community.members) {
        if (member.role == QLatin1String("owner"))
            owner = member.userId;
    }
    // Membership wins over a waiting request; null means neither.
    const QJsonValue myStatus = !role.isEmpty()                    ? QJsonValue(QStringLiteral("active"))
                                : community.pending.contains(demo) ? QJsonValue(QStringLiteral("pending"))
                                                                   : QJsonValue();
    return {{"id", community.id},
            {"name", community.name},
            {"description", community.description},
            {"rules", community.rules},
            {"avatar_url", community.hasAvatar ? QJsonValue(
                               origin + QStringLiteral("/storage/avatars/community-%1.png").arg(community.id))
                                               : QJsonValue()},
            {"banner_url", community.hasBanner ? QJsonValue(
                               origin + QStringLiteral("/storage/banners/1200x480-community-%1.jpg").arg(community.id))
                                               : QJsonValue()},
            {"owner_id", owner},
            {"visibility", "public"},
            {"join_policy", community.joinPolicy},
            {"member_count", community.members.size() + community.extraMembers},
            {"post_count", community.posts.size()},
            {"status", "active"},
            {"my_role", role.isEmpty() ? QJsonValue() : QJsonValue(role)},
            {"my_status", myStatus},
            {"created_at", communityCreatedAt}};
}

// "/communities/<id>/<rest>" split into the id and the rest ("" for the community itself).
std::pair<qint64, QString> split(const QString &path)
{
    // "/communities/5/members/3" gives 5 and "/members/3", keeping the leading slash that the
    // handlers compare against. An id that is not a number becomes 0, which no community has.
    const QString tail = path.mid(QStringLiteral("/communities/").size());
    const qsizetype slash = tail.indexOf(QLatin1Char('/'));
    return {tail.left(slash < 0 ? tail.size() : slash).toLongLong(), slash < 0 ? QString() : tail.mid(slash)};
}

// Gives 0 when the last segment is not a number, as for "/members/me".
qint64 lastSegment(const QString &path)
{
    return path.section(QLatin1Char('/'), -1).toLongLong();
}

} // namespace

void installDemoCommunities(FakeBackend &backend, qint64 demo, std::function<QJsonObject(qint64)> userJson)
{
    const QString origin = backend.origin();
    // Shared by the handlers below, which keep it alive after this function returns.
    auto world = std::make_shared<World>();
    world->communities = seed(origin, userJson, demo);
    // These wildcards are registered again below. Fetched after that, they could be the new
    // handlers, and passing a request on would come back to the same code.
    const FakeBackend::Handler previousRead = backend.handlerFor("GET", "/communities/*");
    const FakeBackend::Handler previousWrite = backend.handlerFor("POST", "/communities/*");
    const FakeBackend::Handler previousDelete = backend.handlerFor("DELETE", "/communities/*");
    const FakeBackend::Handler previousPosts = backend.handlerFor("GET", "/posts/");
    // An empty handler means nothing was registered earlier for that method and path, and the
    // answer is then a 404.
    const auto elsewhere = [](const FakeBackend::Handler &handler, const RecordedRequest &request) {
        return handler ? handler(request) : refusal("NOT_FOUND", QStringLiteral("资源不存在"), 404);
    };
    // Takes pointers so that a selection does not copy whole communities. They must come from the
    // world's list and be used before it changes.
    const auto list = [world, origin, demo](const QList<const DemoCommunity *> &shown) {
        QJsonArray items;
        for (const DemoCommunity *community : shown)
            items.append(communityJson(origin, *community, demo));
        return items;
    };

    backend.route("GET", "/communities", [world, list](const RecordedRequest &request) {
        const QString keyword = request.queryValue("keyword").trimmed();
        // A missing or unreadable limit counts as 1, so a client that wants the whole list has to
        // send one.
        const int limit = qMax(1, request.queryValue("limit").toInt());
        QList<const DemoCommunity *> shown;
        for (const DemoCommunity &community : std::as_const(world->communities)) {
            if (keyword.isEmpty() || community.name.contains(keyword, Qt::CaseInsensitive)
                || community.description.contains(keyword, Qt::CaseInsensitive))
                shown.append(&community);
        }
        shown = shown.mid(0, limit);
        return FakeReply::json(QJsonObject{{"communities", list(shown)}, {"total", shown.size()}});
    });

    backend.route("GET", "/communities/*",
                  [world, list, demo, userJson, previousRead, elsewhere](const RecordedRequest &request) {
        // Tested before the path is split, since "my" would read as id 0 and end in a 404. The
        // answer is a bare array, not an object with a key.
        if (request.path == QLatin1String("/communities/my")) {
            QList<const DemoCommunity *> mine;
            for (const DemoCommunity &community : std::as_const(world->communities)) {
                if (!roleOf(community, demo).isEmpty())
                    mine.append(&community);
            }
            return FakeReply::json(list(mine));
        }
        const auto [id, rest] = split(request.path);
        DemoCommunity *community = find(*world, id);
        // Comes before the check for a missing community, so the earlier handler also decides
        // about chats of ids unknown here.
        if (rest.startsWith(QLatin1String("/chat")))
            return elsewhere(previousRead, request);
        if (!community)
            return refusal("NOT_FOUND", QStringLiteral("社群不存在或已解散"), 404);
        if (rest.isEmpty())
            return FakeReply::json(QJsonObject{{"community", list({community}).at(0)}});
        if (rest == QLatin1String("/members")) {
            const int limit = qMax(1, request.queryValue("limit").toInt());
            QJsonArray members;
            for (const Member &member : community->members.mid(0, limit)) {
                QJsonObject user = userJson(member.userId);
                user.insert("is_online", member.userId % 2 == 1); // half of them, for the chat's online sheet
                // Joins both ids into one: user 3 in community 1 becomes 103. Membership ids stay
                // distinct as long as user ids are below 100.
                members.append(QJsonObject{{"id", community->id * 100 + member.userId},
                                           {"community_id", community->id},
                                           {"user_id", member.userId},
                                           {"role", member.role},
                                           {"status", "active"},
                                           {"joined_at", communityCreatedAt},
                                           {"user", user}});
            }
            return FakeReply::json(QJsonObject{{"members", members}, {"total", community->members.size()}});
        }
        // Announcements and hot posts need no role, so only the two management lists are refused
        // to others. In community 2, where the demo account is a plain member, /bans gives 403.
        const bool manager =
            roleOf(*community, demo) == QLatin1String("owner") || roleOf(*community, demo) == QLatin1String("admin");
        if ((rest == "/join-requests" || rest == "/bans") && !manager)
            return refusal("FORBIDDEN", QStringLiteral("仅社群管理员可以查看"), 403);
        if (rest == QLatin1String("/join-requests")) {
            QJsonArray requests;
            for (const JoinRequest &entry : std::as_const(community->requests))
                requests.append(
                    QJsonObject{{"id", entry.id},
                                {"user_id", entry.userId},
                                {"message", entry.message.isEmpty() ? QJsonValue() : QJsonValue(entry.message)},
                                {"created_at", entry.createdAt.isEmpty() ? QJsonValue() : QJsonValue(entry.createdAt)},
                                {"user", userJson(entry.userId)}});
            return FakeReply::json(QJsonObject{{"requests", requests}});
        }
        if (rest == QLatin1String("/announcements")) {
            QJsonArray announcements;
            for (const Announcement &entry : std::as_const(community->announcements))
                announcements.append(QJsonObject{{"id", entry.id},
                                                 {"title", entry.title},
                                                 {"content", entry.content},
                                                 {"is_pinned", entry.pinned},
                                                 {"author", userJson(entry.authorId)}});
            return FakeReply::json(QJsonObject{{"announcements", announcements}});
        }
        if (rest == QLatin1String("/bans")) {
            QJsonArray bans;
            for (const Ban &entry : std::as_const(community->bans))
                bans.append(QJsonObject{{"user_id", entry.userId},
                                        {"reason", entry.reason.isEmpty() ? QJsonValue() : QJsonValue(entry.reason)},
                                        {"user", userJson(entry.userId)}});
            return FakeReply::json(QJsonObject{{"bans", bans}});
        }
        if (rest == QLatin1String("/hot-posts")) {
            // Sorts a copy, so /posts/ keeps the seeded order. For community 1 the order by likes
            // is 903 (67), 901 (42), 904 (19), 902 (8).
            QList<QJsonObject> hot = community->posts;
            std::sort(hot.begin(), hot.end(), [](const QJsonObject &a, const QJsonObject &b) {
                return a.value("like_count").toInteger() > b.value("like_count").toInteger();
            });
            QJsonArray items;
            for (const QJsonObject &post : std::as_const(hot))
                items.append(post);
            return FakeReply::json(QJsonObject{{"posts", items}});
        }
        return elsewhere(previousRead, request);
    });

    backend.route("GET", "/posts/", [world, previousPosts, elsewhere](const RecordedRequest &request) {
        // The general feed shares this path, so a request without community_id belongs to the
        // earlier handler.
        if (!request.hasQuery("community_id"))
            return elsewhere(previousPosts, request);
        const DemoCommunity *community = find(*world, request.queryValue("community_id").toLongLong());
        QJsonArray posts;
        // An unknown community gives an empty page here, not a 404. All its posts go out at once,
        // hence has_more is false.
        if (community) {
            for (const QJsonObject &post : community->posts)
                posts.append(post);
        }
        return FakeReply::json(QJsonObject{{"posts", posts}, {"page", 1}, {"has_more", false}});
    });

    backend.route("POST", "/communities", [world, list, demo](const RecordedRequest &request) {
        const QJsonObject sent = request.json();
        const QString name = sent.value("name").toString().trimmed();
        if (name.isEmpty())
            return refusal("VALIDATION_ERROR", QStringLiteral("社群名称不能为空"), 422);
        // join_policy falls back to "approval" when it is absent or not a string.
        DemoCommunity created{++world->nextId, name, sent.value("description").toString(),
                              sent.value("rules").toString(), sent.value("join_policy").toString("approval")};
        // With the flags left at true, communityJson would build picture addresses from the new
        // id.
        created.hasAvatar = false;
        created.hasBanner = false;
        created.members = {{demo, "owner"}};
        world->communities.append(created);
        // Points at the stored element, not at `created`, and only after the append, which may
        // move the list's storage.
        QJsonObject record = list({&world->communities.last()}).at(0).toObject();
        // A key the client left out reads as undefined, and inserting that removes the key from
        // the record.
        record.insert("avatar_url", sent.value("avatar_url"));
        record.insert("banner_url", sent.value("banner_url"));
        return FakeReply::json(QJsonObject{{"community", record}});
    });

    backend.route("POST", "/communities/*", [world, demo, previousWrite, elsewhere](const RecordedRequest &request) {
        const auto [id, rest] = split(request.path);
        DemoCommunity *community = find(*world, id);
        if (rest.startsWith(QLatin1String("/chat")))
            return elsewhere(previousWrite, request);
        if (!community)
            return refusal("NOT_FOUND", QStringLiteral("社群不存在或已解散"), 404);
        const QJsonObject sent = request.json();
        if (rest == QLatin1String("/join")) {
            // Membership is checked before the policy, so a member of an open or invite-only
            // community gets 409 in both cases. Any policy other than "invite" and "open" ends in
            // a waiting request.
            if (!roleOf(*community, demo).isEmpty())
                return refusal("ALREADY_MEMBER", QStringLiteral("你已经是社群成员"), 409);
            if (community->joinPolicy == QLatin1String("invite"))
                return refusal("INVITE_ONLY", QStringLiteral("该社群仅限邀请加入"), 403);
            if (community->joinPolicy == QLatin1String("open")) {
                community->members.append({demo, "member"});
                return FakeReply::json(QJsonObject{{"status", "active"}});
            }
            community->pending.append(demo);
            return FakeReply::json(QJsonObject{{"status", "pending"}});
        }
        if (rest.startsWith(QLatin1String("/join-requests/"))) {
            // In "/join-requests/801/approve" the leading slash makes section 0 empty, so the id
            // is section 2.
            const qint64 requestId = rest.section(QLatin1Char('/'), 2, 2).toLongLong();
            // Any other ending counts as a rejection.
            const bool approve = rest.endsWith(QLatin1String("/approve"));
            // Approval has to add the member before the request is removed, because the user id is
            // known only from that request.
            for (const JoinRequest &entry : std::as_const(community->requests)) {
                if (entry.id == requestId && approve)
                    community->members.append({entry.userId, "member"});
            }
            community->requests.removeIf([requestId](const JoinRequest &entry) { return entry.id == requestId; });
            return ok(approve ? QStringLiteral("已通过") : QStringLiteral("已拒绝"));
        }
        if (rest == QLatin1String("/announcements")) {
            const Announcement entry{++world->nextId, sent.value("title").toString(), sent.value("content").toString(),
                                     sent.value("is_pinned").toBool(), demo};
            // Newest first; the pinned flag is passed on to the client and does not affect the
            // order.
            community->announcements.prepend(entry);
            return FakeReply::json(QJsonObject{{"id", entry.id}, {"title", entry.title}});
        }
        if (rest == QLatin1String("/bans")) {
            const qint64 userId = sent.value("user_id").toInteger();
            if (userId == demo)
                return refusal("FORBIDDEN", QStringLiteral("不能拉黑自己"), 403);
            // A ban also ends the membership. Dropping an older ban first keeps one entry per
            // user, with the latest reason.
            community->members.removeIf([userId](const Member &member) { return member.userId == userId; });
            community->bans.removeIf([userId](const Ban &entry) { return entry.userId == userId; });
            community->bans.append({userId, sent.value("reason").toString()});
            return ok(QStringLiteral("已拉黑"));
        }
        return elsewhere(previousWrite, request);
    });

    backend.route("PUT", "/communities/*", [world](const RecordedRequest &request) {
        const auto [id, rest] = split(request.path);
        DemoCommunity *community = find(*world, id);
        const qint64 userId = lastSegment(request.path);
        if (!community || !rest.startsWith(QLatin1String("/members/")))
            return refusal("NOT_FOUND", QStringLiteral("成员不存在"), 404);
        for (Member &member : community->members) {
            // The owner's role is left alone, so this route cannot take the ownership from a
            // community. A missing role falls back to "member".
            if (member.userId == userId && member.role != QLatin1String("owner"))
                member.role = request.json().value("role").toString("member");
        }
        return FakeReply::json(QJsonObject{{"user_id", userId}, {"role", request.json().value("role")}});
    });

    backend.route("DELETE", "/communities/*", [world, demo, previousDelete, elsewhere](const RecordedRequest &request) {
        const auto [id, rest] = split(request.path);
        DemoCommunity *community = find(*world, id);
        if (rest.startsWith(QLatin1String("/chat")))
            return elsewhere(previousDelete, request);
        if (!community)
            return refusal("NOT_FOUND", QStringLiteral("社群不存在或已解散"), 404);
        const QString role = roleOf(*community, demo);
        if (rest.isEmpty()) {
            if (role != QLatin1String("owner"))
                return refusal("FORBIDDEN", QStringLiteral("只有创始人可以解散社群"), 403);
            // `community` points into this list and is invalid after the removal, so the handler
            // must return without touching it.
            world->communities.removeIf([id](const DemoCommunity &entry) { return entry.id == id; });
            return ok(QStringLiteral("社群已解散"));
        }
        // Must stay ahead of the general "/members/" branch, where "me" would read as user 0 and
        // nobody would be removed.
        if (rest == QLatin1String("/members/me")) {
            if (role == QLatin1String("owner"))
                return refusal("OWNER_CANNOT_LEAVE", QStringLiteral("创始人不能退出社群，请先解散社群"), 403);
            community->members.removeIf([demo](const Member &member) { return member.userId == demo; });
            // The same request withdraws a waiting application. removeAll also clears the repeated
            // entries left by joining several times.
            community->pending.removeAll(demo);
            return ok(QStringLiteral("已退出社群"));
        }
        const qint64 target = lastSegment(request.path);
        if (rest.startsWith(QLatin1String("/members/"))) {
            if (roleOf(*community, target) == QLatin1String("owner"))
                return refusal("FORBIDDEN", QStringLiteral("不能移除创始人"), 403);
            community->members.removeIf([target](const Member &member) { return member.userId == target; });
            return ok(QStringLiteral("已移出社群"));
        }
        if (rest.startsWith(QLatin1String("/bans/"))) {
            // Lifting a ban does not bring the membership back; the user has to be added again.
            community->bans.removeIf([target](const Ban &entry) { return entry.userId == target; });
            return ok(QStringLiteral("已解封"));
        }
        if (rest.startsWith(QLatin1String("/announcements/"))) {
            community->announcements.removeIf([target](const Announcement &entry) { return entry.id == target; });
            return ok(QStringLiteral("已删除"));
        }
        return elsewhere(previousDelete, request);
    });
}
