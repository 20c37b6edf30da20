/*
 * Answers the search tab from fixed tables of topics, posts and events, with a small shared state
 * laid over them: the followed topics, the posts counted per topic and the search history. Post
 * records are built once while installing, whereas topics and people are built anew for each
 * request, so follows and new counts show at once. The handlers and the returned counting step
 * hold the same state, which lives as long as one of them does. Searching is a plain substring
 * match, and results keep the order of the tables except for the hot posts.
 */
#include "support/fake_backend/demo_discovery.h"

#include "support/fake_backend/fake_backend.h"

#include "models/post_text_tags.h"

#include <QHash>
#include <QJsonArray>
#include <QList>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

// The state of a topic at the start. `followers` already includes the demo account where
// `following` is true, which the count in the answer has to allow for. A null description or
// colour means the topic has none.
struct DemoTopic {
    qint64 id;
    const char *name;
    const char *description;
    const char *color;
    qint64 posts;
    qint64 followers;
    bool following;
};

const DemoTopic demoTopics[] = {
    {1, "漫展", "各地漫展情报、场贩清单和返图", "#3b82f6", 1280, 436, true},
    {2, "cosplay", "正片、返图和妆面教程", "#ec4899", 962, 388, false},
    {3, "同人", "同人图、同人文和本子交流", "#8b5cf6", 715, 251, true},
    {4, "手办", "开箱、摆拍和入坑指南", "#f97316", 533, 190, false},
    {5, "社团", "社团招新和活动记录", "#10b981", 301, 97, false},
    {6, "声优", "声优应援和广播剧推荐", "#eab308", 244, 120, false},
    {7, "摄影", "约拍、后期和器材讨论", "#06b6d4", 198, 86, false},
    {8, "原创插画", nullptr, "#ef4444", 176, 64, false},
    {9, "二次元日常", "随手记录宅生活", nullptr, 95, 31, false},
    {10, "模型", "高达、机甲和拼装心得", "#64748b", 88, 40, false},
    {11, "求助", nullptr, nullptr, 12, 3, false},
};

// The topics of a post stand only in its text, as #name. `pictures` is a count from which the file
// names are made.
struct DiscoveryPost {
    qint64 id;
    qint64 author;
    const char *text;
    int pictures;
    int likes;
};

const DiscoveryPost discoveryPosts[] = {
    {201, 2, "广州萤火虫漫展第一天返图！人超多但是好开心 #漫展 #cosplay", 4, 186},
    {202, 3, "新画的原创角色，欢迎大家评论 #原创插画", 1, 95},
    {203, 5, "周末在公园约拍，光线太好了 #摄影 #cosplay", 6, 142},
    {204, 4, "今年收的徽章全家福，快装不下了 #手办", 3, 77},
    {205, 6, "娃衣新款预告，月底开团 #同人", 2, 58},
    {206, 7, "第一次逛漫展有什么要注意的吗？求老司机带 #漫展 #求助", 0, 33},
    {207, 8, "拼了三个周末的机甲模型终于完工 #模型", 5, 120},
    {208, 9, "这部广播剧的声优阵容太强了 #声优", 0, 66},
    {209, 2, "上海漫展场贩清单更新，新增十几个摊位 #漫展", 2, 210},
    {210, 3, "社团招新啦！会画画会剪视频的朋友看过来 #社团", 1, 41},
    {211, 5, "漫展拍照小技巧：逆光也能拍得很通透 #漫展 #摄影", 3, 99},
    {212, 6, "南宁动漫节的同人摊位推荐 #漫展 #同人", 2, 73},
    {213, 4, "C+ 和 C# 哪个更适合写小工具？楼主文科生 #求助", 0, 5},
    {214, 7, "漫展回来腿都走断了，但是值得 #漫展 #二次元日常", 1, 28},
    {215, 8, "漫展上买到了绝版模型，开心 #漫展 #模型", 2, 64},
};

// Ids have to run from 301, as the city id is the event id less 300.
struct DiscoveryEvent {
    qint64 id;
    const char *name;
    const char *city;
    const char *venue;
    const char *start;
    const char *end;
    int status;
};

const DiscoveryEvent discoveryEvents[] = {
    {301, "萤火虫动漫游戏嘉年华", "广州", "保利世贸博览馆", "2027-01-01", "2027-01-03", 0},
    {302, "上海漫展 CP 冬季场", "上海", "国家会展中心", "2026-12-12", "2026-12-20", 1},
    {303, "南宁动漫节", "南宁", "南宁国际会展中心", "2026-10-01", "2026-10-03", 2},
    {304, "桂林同人展", "桂林", "桂林国际会展中心", "2027-02-14", "2027-02-15", 0},
};

// Fixed for the run: writing a post with another topic does not add it here.
const QList<qint64> referencedTopicIds{1, 4, 11};

// The topic as the demo account finds it now: followed or not, and counting the posts written since the start.
QJsonObject topicJson(const DemoTopic &topic, bool following, qint64 newPosts)
{
    // The follower count takes out the demo account's seeded follow and adds its present one.
    // Topic 1 starts followed at 436 and drops to 435 when unfollowed; topic 2 starts unfollowed
    // at 388 and rises to 389 when followed.
    QJsonObject json{{"id", topic.id},
                     {"name", QString::fromUtf8(topic.name)},
                     {"post_count", topic.posts + newPosts},
                     {"follower_count", topic.followers + (following ? 1 : 0) - (topic.following ? 1 : 0)},
                     {"is_trending", topic.id <= 8},
                     {"is_following", following}};
    // Left out rather than sent as an empty text, so the client also meets topics that lack the
    // key.
    if (topic.description)
        json.insert("description", QString::fromUtf8(topic.description));
    if (topic.color)
        json.insert("color", QString::fromUtf8(topic.color));
    return json;
}

QJsonObject postJson(const DiscoveryPost &post, const std::function<QJsonObject(qint64)> &userJson)
{
    QJsonArray pictures;
    // Numbered from 1: post 201 with four pictures gets posts/201-1.jpg to posts/201-4.jpg, and a
    // post with none gets an empty list.
    for (int i = 1; i <= post.pictures; ++i)
        pictures.append(QStringLiteral("posts/%1-%2.jpg").arg(post.id).arg(i));
    // Counts and times are derived from the id and the likes, so they are the same in each run.
    // Post 201 with 186 likes has 201 % 7 = 5 comments, 186 * 13 = 2418 views and the time
    // 2026-12-11T03:30:00. The remainders by 5 and 9 stay below ten, which keeps day and hour at
    // two digits.
    return {{"id", post.id},
            {"content", QString::fromUtf8(post.text)},
            {"images", pictures},
            {"visibility", "public"},
            {"user_id", post.author},
            {"author", userJson(post.author)},
            {"like_count", post.likes},
            {"comment_count", post.id % 7},
            {"view_count", post.likes * 13},
            {"is_liked", false},
            {"created_at", QStringLiteral("2026-12-1%1T0%2:30:00").arg(post.id % 5).arg(post.id % 9)},
            {"topics", QJsonArray()}};
}

QJsonObject eventJson(const DiscoveryEvent &event)
{
    // Event 301 gets city id 1, one follower and the cover /storage/comic/301-cover.jpg.
    return {{"id", event.id},
            {"name", QString::fromUtf8(event.name)},
            {"cityName", QString::fromUtf8(event.city)},
            {"cityId", event.id - 300},
            {"venue", QString::fromUtf8(event.venue)},
            {"startDate", QString::fromLatin1(event.start)},
            {"endDate", QString::fromLatin1(event.end)},
            {"status", event.status},
            {"coverImage", QStringLiteral("/storage/comic/%1-cover.jpg").arg(event.id)},
            {"followCount", event.id % 50},
            {"isFollowed", false},
            {"tags", QJsonArray{QStringLiteral("漫展")}}};
}

// An empty query is contained in any text, so it matches everything; callers that want no result
// for it have to check first.
bool mentions(const QString &text, const QString &query)
{
    return text.contains(query, Qt::CaseInsensitive);
}

// `followed` needs no order of its own, as topic lists are built by walking the table. `newPosts`
// may also hold names outside the table; those are counted but appear in no answer.
struct Discovery {
    QList<qint64> followed;
    QHash<QString, qint64> newPosts; // topic name -> posts written with it since the start
    QJsonArray history{QJsonObject{{"query", QStringLiteral("上海漫展")}},
                       QJsonObject{{"query", QStringLiteral("手办")}},
                       QJsonObject{{"query", QStringLiteral("cosplay 返图")}}};
};

// One page of a list, `perPage` long, numbered from 1.
QJsonArray pageOf(const QJsonArray &all, int page, int perPage)
{
    QJsonArray slice;
    // Page 2 of 15 posts at ten a page takes indexes 10 to 14, and a page past the end is empty.
    // The product is computed as qsizetype because a large page number from the request could
    // overflow an int.
    for (qsizetype i = qsizetype(page - 1) * perPage; i < all.size() && i < qsizetype(page) * perPage; ++i)
        slice.append(all.at(i));
    return slice;
}

} // namespace

std::function<void(const QString &)> installDemoDiscovery(FakeBackend &backend,
                                                          std::function<QJsonObject(qint64)> userJson)
{
    auto state = std::make_shared<Discovery>();
    for (const DemoTopic &topic : demoTopics) {
        if (topic.following)
            state->followed.append(topic.id);
    }
    // Walks the table in order and stops adding at `limit`. The followed mark and the new posts
    // are read at the time of the call, so it must be called inside a handler and not once at
    // installation.
    const auto topicsWhere = [state](const std::function<bool(const DemoTopic &)> &keep, int limit) {
        QJsonArray list;
        for (const DemoTopic &topic : demoTopics) {
            if (list.size() < limit && keep(topic))
                list.append(topicJson(topic, state->followed.contains(topic.id),
                                      state->newPosts.value(QString::fromUtf8(topic.name))));
        }
        return list;
    };
    // The author records are taken here, so later changes to a user do not reach these posts.
    QJsonArray allPosts;
    for (const DiscoveryPost &post : discoveryPosts)
        allPosts.append(postJson(post, userJson));
    QList<DiscoveryPost> byLikes(std::begin(discoveryPosts), std::end(discoveryPosts));
    // Most liked first: 209 with 210 likes, then 201 with 186, then 203 with 142. Equal counts
    // would keep the order of the table.
    std::stable_sort(byLikes.begin(), byLikes.end(),
                     [](const DiscoveryPost &a, const DiscoveryPost &b) { return a.likes > b.likes; });
    QJsonArray hotPosts;
    for (const DiscoveryPost &post : byLikes)
        hotPosts.append(postJson(post, userJson));

    backend.route("GET", "/search/global", [userJson, allPosts, hotPosts](const RecordedRequest &request) {
        const QString query = request.queryValue("q").trimmed();
        const int page = qMax(1, request.queryValue("page").toInt());
        // A missing or unreadable per_page reads as 0 and becomes 1, so the client has to send the
        // size it wants. A missing page becomes page 1 in the same way.
        const int perPage = qBound(1, request.queryValue("per_page").toInt(), 50);
        // These two phrases are commands rather than words to look for: both give the posts by
        // likes, with no people and no events, and differ in the type named in the answer.
        const bool trending = query == QStringLiteral("热门话题") || query == QStringLiteral("热门帖子");
        QJsonArray users;
        // The ids of the demo users run from 1 to 11; a user added to the demo world is found here
        // only if this bound grows too.
        for (qint64 id = 1; id <= 11 && !trending; ++id) {
            const QJsonObject user = userJson(id);
            if (mentions(user.value("username").toString(), query)
                || mentions(user.value("display_name").toString(), query)
                || mentions(user.value("bio").toString(), query))
                users.append(user);
        }
        QJsonArray posts;
        for (const QJsonValue &post : trending ? hotPosts : allPosts) {
            if (trending || mentions(post.toObject().value("content").toString(), query))
                posts.append(post);
        }
        QJsonArray events;
        for (const DiscoveryEvent &event : discoveryEvents) {
            if (!trending
                && (mentions(QString::fromUtf8(event.name), query) || mentions(QString::fromUtf8(event.city), query)))
                events.append(eventJson(event));
        }
        // Decided on the full matches before they are cut into pages, so the type is the same on
        // each page. Events give the type only when nothing else matches: 南宁 finds event 303 but
        // also post 212, so it stays a keyword search.
        QString type = QStringLiteral("keyword");
        if (query == QStringLiteral("热门话题"))
            type = QStringLiteral("trending_topics");
        else if (query == QStringLiteral("热门帖子"))
            type = QStringLiteral("hot_posts");
        else if (posts.isEmpty() && users.isEmpty() && !events.isEmpty())
            type = QStringLiteral("comic_events");
        // People and events are not paged. They come with the first page alone, so a client that
        // appends pages does not show them twice.
        const bool first = page == 1;
        return FakeReply::json(QJsonObject{{"type", type},
                                           {"query", request.queryValue("q")},
                                           {"users", first ? users : QJsonArray()},
                                           {"posts", pageOf(posts, page, perPage)},
                                           {"events", first ? events : QJsonArray()},
                                           {"page", page}});
    });
    backend.route("GET", "/search/suggest/users", [userJson](const RecordedRequest &request) {
        const QString prefix = request.queryValue("prefix").trimmed();
        const int limit = qBound(1, request.queryValue("limit").toInt(), 10);
        QJsonArray users;
        // An empty prefix would match everyone, so it ends the loop before the first user. Unlike
        // the full search, this one does not look at the bio.
        for (qint64 id = 1; id <= 11 && users.size() < limit && !prefix.isEmpty(); ++id) {
            const QJsonObject user = userJson(id);
            if (mentions(user.value("username").toString(), prefix)
                || mentions(user.value("display_name").toString(), prefix))
                users.append(user);
        }
        return FakeReply::json(QJsonObject{{"users", users}});
    });
    backend.route("GET", "/topics/", [topicsWhere](const RecordedRequest &request) {
        const QString query = request.queryValue("q").trimmed();
        // An empty q lists the topics from the top of the table, up to this limit.
        const int limit = qBound(1, request.queryValue("per_page").toInt(), 20);
        return FakeReply::json(QJsonObject{
            {"topics",
             topicsWhere([query](const DemoTopic &t) { return mentions(QString::fromUtf8(t.name), query); }, limit)}});
    });
    backend.route("GET", "/topics/trending", [topicsWhere](const RecordedRequest &request) {
        // Absence has to be told apart from 0, since both read as 0: no limit means ten topics,
        // while limit=0 is raised to one.
        const int limit = request.hasQuery("limit") ? qMax(1, request.queryValue("limit").toInt()) : 10;
        return FakeReply::json(
            QJsonObject{{"topics", topicsWhere([](const DemoTopic &t) { return t.id <= 10; }, limit)}});
    });
    backend.route("GET", "/topics/followed", [state, topicsWhere](const RecordedRequest &) {
        // 50 is above the eleven topics in the table, so nothing is cut off.
        return FakeReply::json(QJsonObject{
            {"topics", topicsWhere([state](const DemoTopic &t) { return state->followed.contains(t.id); }, 50)}});
    });
    backend.route("GET", "/topics/my-referenced", [topicsWhere](const RecordedRequest &) {
        return FakeReply::json(QJsonObject{
            {"topics", topicsWhere([](const DemoTopic &t) { return referencedTopicIds.contains(t.id); }, 50)}});
    });
    backend.route("POST", "/topics/*", [state](const RecordedRequest &request) {
        // In /topics/2/follow the id is the second part from the end. Text that is no number gives
        // 0, which matches no topic.
        const qint64 id = request.path.section(QLatin1Char('/'), -2, -2).toLongLong();
        const bool follow = request.path.endsWith(QLatin1String("/follow"));
        // Removed before it is added, so following twice keeps a single entry and one unfollow is
        // enough to undo it. Any ending other than /follow unfollows.
        state->followed.removeAll(id);
        if (follow)
            state->followed.append(id);
        return FakeReply::json(QJsonObject{{"is_following", follow}});
    });
    backend.route("GET", "/recommendations/users/suggest", [userJson](const RecordedRequest &) {
        QJsonArray users;
        for (const qint64 id : {3, 4, 7, 8, 9, 5, 6})
            users.append(userJson(id));
        return FakeReply::json(QJsonObject{{"users", users}});
    });
    backend.route("GET", "/search/history", [state](const RecordedRequest &) {
        return FakeReply::json(QJsonObject{{"history", state->history}});
    });
    backend.route("POST", "/search/history", [state](const RecordedRequest &request) {
        const QString query = request.json().value("query").toString();
        // An earlier entry with exactly the same text is taken out, so searching again moves it to
        // the front: 手办 ends up before 上海漫展. The loop runs backwards because removing an entry
        // shifts those after it.
        for (qsizetype i = state->history.size() - 1; i >= 0; --i) {
            if (state->history.at(i).toObject().value("query").toString() == query)
                state->history.removeAt(i);
        }
        state->history.prepend(QJsonObject{{"query", query}});
        // The oldest entries are at the end, so they are the ones to go when the history passes
        // 20.
        while (state->history.size() > 20)
            state->history.removeLast();
        return FakeReply::json(QJsonObject{{"message", QStringLiteral("已保存")}});
    });
    backend.route("DELETE", "/search/history", [state](const RecordedRequest &) {
        state->history = QJsonArray();
        return FakeReply::json(QJsonObject{{"message", QStringLiteral("已清空")}});
    });
    // A topic not yet counted starts at 0, so the first post naming 漫展 raises its count from 1280
    // to 1281. The post itself is not kept here, so the search does not find it.
    return [state](const QString &content) {
        for (const QString &name : PostTextTags::topicNames(content))
            ++state->newPosts[name];
    };
}
