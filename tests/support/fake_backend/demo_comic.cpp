/*
 * Runs a stateful fake of the comic event endpoints for the demo account. Installation turns the
 * event table into JSON, adds comments and follows, and puts it all in one world object that the
 * handlers share. Creating, editing, following and commenting change that object, so later reads
 * show the result. Replies pass stored events through a step that adds what depends on today's
 * date and on the demo user.
 */
#include "support/fake_backend/demo_comic.h"

#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/media_routes.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>

#include <iterator>
#include <memory>

namespace {

// Plain text rows, converted to JSON at installation. An empty end date becomes null, and an event
// with 0 pictures gets neither images nor a cover.
struct DemoEvent {
    const char *name;
    const char *city;
    const char *venue;
    const char *start;
    const char *end;
    const char *ticket;
    const char *tags; // separated by spaces
    int pictures;
    qint64 creator;
    const char *intro;
};

// The row position fixes the event id: the first row is 401 and the last 412. Inserting or moving
// a row shifts the ids that the followed set, the comment counts and the picture paths depend on.
const DemoEvent demoEvents[] = {
    {"南宁国际动漫嘉年华", "南宁", "南宁国际会展中心", "2026-12-12", "2026-12-20", "预售 60元/人", "大型展 动漫 周边",
     4, 2, "广西规模最大的动漫嘉年华，今年新增同人创作区和声优见面会，现场还有 cosplay 大赛。"},
    {"绿城同人志交流会", "南宁", "广西文化艺术中心", "2027-01-09", "2027-01-10", "40元/人", "同人志 Only", 3, 1,
     "以同人志交流为主的小型展会，欢迎各位太太带本参加，摊位报名已开放。"},
    {"桂林山水 cosplay 外拍日", "桂林", "象山景区", "2027-01-16", "2027-01-16", "免费", "小型展 动漫", 2, 3,
     "在山水之间拍出最美的角色照，摄影老师现场约拍。"},
    {"柳州游戏动漫节", "柳州", "柳州国际会展中心", "2026-11-20", "2026-11-22", "50元/人", "游戏 大型展", 5, 8,
     "电竞比赛、主机游戏试玩和周边市集。"},
    {"北海海滨漫展", "北海", "北海银滩会展中心", "2027-02-06", "2027-02-07", "55元/人", "动漫 周边", 1, 5,
     "海边的冬日漫展，白天逛展晚上看海。"},
    {"梧州骑楼城二次元市集", "梧州", "骑楼城步行街", "2027-03-01", "", "", "周边 小型展", 0, 6,
     "手作和谷子交换市集，欢迎摆摊。"},
    {"玉林官方授权展", "玉林", "玉林会展中心", "2026-12-15", "2026-12-25", "80元/人", "官方展", 3, 10,
     "多家官方授权展台，限定周边先到先得。"},
    {"邕城 Only 联合场", "南宁", "南宁万象城", "2026-10-01", "2026-10-03", "35元/人", "Only 同人志", 2, 7,
     "多个作品 Only 联合举办，已圆满结束，感谢大家。"},
    {"钦州漫友聚会", "钦州", "钦州市图书馆", "2027-04-05", "2027-04-05", "免费", "小型展", 0, 4,
     "漫友线下交流，一起看番聊天。"},
    {"贺州古镇汉服动漫节", "贺州", "黄姚古镇", "2027-05-01", "2027-05-03", "70元/人", "动漫 大型展", 2, 9,
     "汉服巡游与动漫舞台表演结合的特色展会。"},
    {"南宁冬季游戏展", "南宁", "南宁会展中心 B 馆", "2027-01-23", "2027-01-24", "45元/人", "游戏", 1, 8,
     "新作试玩和独立游戏展区。"},
    {"桂林高校动漫社团联展", "桂林", "桂林理工大学体育馆", "2026-12-19", "2026-12-19", "20元/人", "小型展 同人志", 3, 1,
     "十余所高校动漫社团联合举办，舞台剧和宅舞表演。"},
};

// A city's id is its position plus one, in the city list as well as in both lookups below, so
// reordering the names changes the ids.
const char *cityNames[] = {"南宁", "桂林",   "柳州", "北海", "梧州", "玉林", "贵港",
                           "钦州", "防城港", "百色", "河池", "贺州", "来宾", "崇左"};

const char *remarks[] = {"去年去过，氛围超好！", "有一起拼车的吗？",     "求问有没有寄存处",
                         "已买票，到时候见～",   "这次有哪些社团参加呀", "场馆好找吗，第一次去"};

// For example "柳州" at index 2 gives 3. A name not in the table gives 0, which is no valid city id.
qint64 cityIdOf(const QString &name)
{
    for (qsizetype i = 0; i < qsizetype(std::size(cityNames)); ++i) {
        if (name == QString::fromUtf8(cityNames[i]))
            return i + 1;
    }
    return 0;
}

// The reverse lookup. The range check keeps an id from a request body from reading outside the
// array; such an id gives an empty name.
QString cityNameOf(qint64 id)
{
    return id >= 1 && id <= qint64(std::size(cityNames)) ? QString::fromUtf8(cityNames[id - 1]) : QString();
}

// What the server stores as the status: from today's date against the event's days.
QJsonObject withStatus(QJsonObject event)
{
    const QDate today = QDate::currentDate();
    const QDate start = QDate::fromString(event.value("startDate").toString(), Qt::ISODate);
    const QDate end = QDate::fromString(event.value("endDate").toString(), Qt::ISODate);
    // An event whose start date is missing or unreadable stays at status 0.
    int status = 0;
    if (start.isValid() && today >= start)
        status = end.isValid() && today > end ? 2 : 1;
    // The status is the index into these texts, so their order must follow the numbers 0, 1 and 2.
    const char *texts[] = {"即将开始", "进行中", "已结束"};
    event.insert("status", status);
    event.insert("statusText", QString::fromUtf8(texts[status]));
    return event;
}

// The single store behind the event routes. Creators, follows and comments are kept beside the
// events, keyed by event id, and are joined in when a reply is built.
struct ComicWorld {
    qint64 demoUserId = 0;
    // Must be callable before the first comment is added or event shown, because both call it
    // without a check.
    std::function<QJsonObject(qint64)> userJson;
    QList<QJsonObject> events; // newest first, as the timeline lists them
    // Decides ownership: who may edit an event, and which ones are listed as the demo user's own.
    QHash<qint64, qint64> creators;
    QSet<qint64> followed;
    QHash<qint64, QJsonArray> comments;
    // Raised before use, so the first created event is 501, clear of the table's 401 to 412.
    qint64 nextEventId = 500;
    qint64 nextCommentId = 90000;

    // An event as the demo account sees it.
    QJsonObject seen(const QJsonObject &stored) const
    {
        // Works on a copy: the status and the viewer's fields are worked out again for each reply
        // and not written back to the stored event.
        QJsonObject event = withStatus(stored);
        const qint64 id = event.value("id").toInteger();
        const qint64 creator = creators.value(id);
        const QJsonObject user = userJson(creator);
        event.insert("isFollowed", followed.contains(id));
        event.insert("isOwner", creator == demoUserId);
        event.insert("creatorName", user.value("display_name"));
        event.insert("creatorAvatar", user.value("avatar_url"));
        return event;
    }

    // Points into the list, so the result must be used before events are added. Null means that no
    // event has this id.
    QJsonObject *find(qint64 id)
    {
        for (QJsonObject &event : events) {
            if (event.value("id").toInteger() == id)
                return &event;
        }
        return nullptr;
    }

    QJsonObject pageOf(const QList<QJsonObject> &all, const RecordedRequest &request) const
    {
        // Values that are missing or not numbers convert to 0, so page becomes 1 and size becomes
        // 1; size is also capped at 50.
        const int page = qMax(1, request.queryValue("page").toInt());
        const int size = qBound(1, request.queryValue("size").toInt(), 50);
        QJsonArray records;
        // The first bound stops at the end of the list, the second at the end of the page. With 12
        // events and size 5, page 3 holds indexes 10 and 11; a page past the end has no records.
        for (qsizetype i = qsizetype(page - 1) * size; i < all.size() && i < qsizetype(page) * size; ++i)
            records.append(seen(all.at(i)));
        return QJsonObject{{"records", records},
                           {"page", page},
                           {"pages", int((all.size() + size - 1) / size)},
                           {"total", int(all.size())},
                           {"size", size}};
    }

    // Creates a comment, stores it under its event and returns it, so one call serves both the
    // initial data and the POST handler. post_id holds the event's id.
    QJsonObject comment(qint64 eventId, qint64 author, const QString &text, int minutesAgo)
    {
        // The long long factor makes the multiplication 64 bits wide. The UTC text ends in "Z",
        // which chopped(1) removes below.
        const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-60LL * minutesAgo);
        QJsonObject json{
            {"id", ++nextCommentId}, {"post_id", eventId},         {"content", text},
            {"user_id", author},     {"author", userJson(author)}, {"like_count", int(nextCommentId % 9)},
            {"is_liked", false},     {"reply_count", 0},           {"created_at", at.toString(Qt::ISODate).chopped(1)}};
        // operator[] creates the list for an event's first comment; the comment added last comes
        // first.
        comments[eventId].prepend(json);
        return json;
    }
};

// Applies a create or update body to a stored event.
void applyBody(QJsonObject &event, const QJsonObject &body)
{
    // Replaces the whole set of editable fields: one missing from the body is emptied, not kept.
    // Id, followCount and createdAt are untouched. Body keys such as start_date are renamed to the
    // camelCase of the replies.
    event.insert("name", body.value("name").toString());
    event.insert("cityId", body.value("cityId").toInteger());
    // The name is derived from the id, so the two agree; an unknown id leaves the name empty.
    event.insert("cityName", cityNameOf(body.value("cityId").toInteger()));
    event.insert("venue", body.value("venue").toString());
    event.insert("startDate", body.value("start_date"));
    event.insert("endDate", body.value("end_date"));
    event.insert("intro", body.value("intro").toString());
    event.insert("website", body.value("website").toString());
    event.insert("ticketInfo", body.value("ticket_info").toString());
    event.insert("tags", body.value("tags").toArray());
    QJsonArray images;
    const QJsonArray urls = body.value("imageUrls").toArray();
    // Image ids come from the event id, which must therefore be set before this function runs:
    // event 501 gets 50100, 50101 and so on.
    for (qsizetype i = 0; i < urls.size(); ++i)
        images.append(QJsonObject{{"id", event.value("id").toInteger() * 100 + i}, {"imageUrl", urls.at(i)}});
    event.insert("images", images);
    // The first picture serves as the cover; with no pictures the cover is null.
    event.insert("coverImage", urls.isEmpty() ? QJsonValue() : urls.first());
}

// Counts segments from the end, starting at 1: for "/comic/events/401/comments" a fromEnd of 2
// gives 401. Text that is no number gives 0, which matches no event.
qint64 idInPath(const RecordedRequest &request, int fromEnd)
{
    return request.path.section(QLatin1Char('/'), -fromEnd, -fromEnd).toLongLong();
}

} // namespace

void installDemoComic(FakeBackend &backend, qint64 demoUserId, std::function<QJsonObject(qint64)> userJson)
{
    // The handlers capture this pointer by value, which keeps the world alive after installation
    // returns.
    auto world = std::make_shared<ComicWorld>();
    // Both fields are set before the loop, which already needs userJson for the comment authors.
    world->demoUserId = demoUserId;
    world->userJson = std::move(userJson);
    qint64 id = 400;
    for (const DemoEvent &demo : demoEvents) {
        ++id;
        QJsonArray images;
        // Counts from 1, so event 401 has image ids 40101 to 40104 and files 401-1.jpg to
        // 401-4.jpg.
        for (int i = 1; i <= demo.pictures; ++i)
            images.append(QJsonObject{{"id", id * 100 + i},
                                      {"imageUrl", QStringLiteral("/storage/comic/%1-%2.jpg").arg(id).arg(i)}});
        const QString city = QString::fromUtf8(demo.city);
        // Some values are computed from the id so that they differ but repeat on each run. For
        // 401, followCount is 2 * 173 + 12000 = 12346 and the creation day is 10 + 5 = 15. The day
        // stays between 10 and 27, so it has two digits as the date format needs.
        QJsonObject event{{"id", id},
                          {"name", QString::fromUtf8(demo.name)},
                          {"cityName", city},
                          {"cityId", cityIdOf(city)},
                          {"venue", QString::fromUtf8(demo.venue)},
                          {"startDate", QString::fromUtf8(demo.start)},
                          {"endDate", *demo.end ? QJsonValue(QString::fromUtf8(demo.end)) : QJsonValue()},
                          {"ticketInfo", QString::fromUtf8(demo.ticket)},
                          {"intro", QString::fromUtf8(demo.intro)},
                          {"website", QStringLiteral("https://karvo.test/comic/%1").arg(id)},
                          {"status", 0},
                          {"statusText", QStringLiteral("即将开始")},
                          {"tags", QJsonArray::fromStringList(QString::fromUtf8(demo.tags).split(QLatin1Char(' ')))},
                          {"images", images},
                          {"coverImage", demo.pictures > 0
                                             ? QJsonValue(QStringLiteral("/storage/comic/%1-cover.jpg").arg(id))
                                             : QJsonValue()},
                          {"followCount", int(id % 7) * 173 + (id == 401 ? 12000 : 0)},
                          {"createdAt", QStringLiteral("2026-11-%1T08:30:00").arg(10 + id % 18)}};
        world->events.append(event);
        world->creators.insert(id, demo.creator);
        // The remainder sets the number of comments: one for 401, two for 402, three for 403 and
        // none for 404. Authors fall between users 2 and 10, and the ages are 30, 120 and 210
        // minutes.
        for (int c = 0; c < int(id % 4); ++c)
            world->comment(id, 2 + (id + c) % 9, QString::fromUtf8(remarks[(id + c) % std::size(remarks)]),
                           30 + c * 90);
    }
    // These ids refer to rows 1, 3 and 7 of the event table.
    world->followed = {401, 403, 407};

    QJsonArray cities;
    for (qsizetype i = 0; i < qsizetype(std::size(cityNames)); ++i)
        cities.append(QJsonObject{
            {"id", i + 1}, {"name", QString::fromUtf8(cityNames[i])}, {"province", "广西"}, {"sortOrder", i + 1}});
    backend.route("GET", "/comic/cities", FakeReply::json(cities));

    // Filters by exact city name before paging, so total and pages count the matching events only.
    // An empty or missing city shows them all.
    backend.route("GET", "/comic/events", [world](const RecordedRequest &request) {
        const QString city = request.queryValue("city");
        QList<QJsonObject> shown;
        for (const QJsonObject &event : std::as_const(world->events)) {
            if (city.isEmpty() || event.value("cityName").toString() == city)
                shown.append(event);
        }
        return FakeReply::json(world->pageOf(shown, request));
    });
    backend.route("GET", "/comic/events/*", [world](const RecordedRequest &request) {
        // The last segment selects the reply: a known word for comments or replies, otherwise the
        // event id itself.
        const QString last = request.path.section(QLatin1Char('/'), -1);
        if (last == QLatin1String("comments")) {
            // value() returns an empty list for an event without comments and adds no entry to the
            // store.
            const QJsonArray list = world->comments.value(idInPath(request, 2));
            return FakeReply::json(QJsonObject{{"comments", list}, {"total", list.size()}});
        }
        if (last == QLatin1String("replies"))
            return FakeReply::json(QJsonObject{{"replies", QJsonArray()}});
        // A last segment that is not a number converts to 0 and ends in the 404 below.
        const QJsonObject *event = world->find(last.toLongLong());
        if (!event)
            return FakeReply::json(FakeRecords::errorBody("NOT_FOUND", QStringLiteral("漫展不存在")), 404);
        return FakeReply::json(world->seen(*event));
    });
    backend.route("POST", "/comic/events/*", [world](const RecordedRequest &request) {
        const QString last = request.path.section(QLatin1Char('/'), -1);
        // Comment and follow paths both carry the event id in the second last segment, so one
        // lookup and one 404 cover both.
        const qint64 eventId = idInPath(request, 2);
        QJsonObject *event = world->find(eventId);
        if (!event)
            return FakeReply::json(FakeRecords::errorBody("NOT_FOUND", QStringLiteral("漫展不存在")), 404);
        if (last == QLatin1String("comments")) {
            // Trimmed before the check, so a comment of blanks alone is refused with 422 and
            // stored comments have no outer spaces.
            const QString text = request.json().value("content").toString().trimmed();
            if (text.isEmpty())
                return FakeReply::json(FakeRecords::errorBody("VALIDATION_ERROR", QStringLiteral("评论内容不能为空")),
                                       422);
            return FakeReply::json(QJsonObject{{"comment", world->comment(eventId, world->demoUserId, text, 0)}});
        }
        // Following is a toggle: the same request sent twice restores the first state. A path that
        // does not end in "comments" lands here.
        const bool follow = !world->followed.contains(eventId);
        if (follow)
            world->followed.insert(eventId);
        else
            world->followed.remove(eventId);
        // The count moves with the toggle and is held at 0 or above. Writing it back to the stored
        // event makes the lists show the same number as this reply.
        const qint64 count = qMax<qint64>(0, event->value("followCount").toInteger() + (follow ? 1 : -1));
        event->insert("followCount", count);
        return FakeReply::json(QJsonObject{{"followed", follow}, {"followCount", count}});
    });
    backend.route("POST", "/comic/events", [world](const RecordedRequest &request) {
        // The id is set before applyBody(), which builds the image ids from it.
        QJsonObject event{{"id", ++world->nextEventId},
                          {"status", 0},
                          {"statusText", QStringLiteral("即将开始")},
                          {"followCount", 0},
                          {"createdAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODate).chopped(1)}};
        applyBody(event, request.json());
        // Put in front so that a new event leads the timeline.
        world->events.prepend(event);
        // Has to precede seen(), which looks up the creator to fill in isOwner and the creator's
        // name and avatar.
        world->creators.insert(event.value("id").toInteger(), world->demoUserId);
        return FakeReply::json(world->seen(event));
    });
    backend.route("PUT", "/comic/events/*", [world](const RecordedRequest &request) {
        // An edit path ends with the event id, unlike the follow and comment paths.
        const qint64 eventId = idInPath(request, 1);
        QJsonObject *event = world->find(eventId);
        // An unknown event and one created by somebody else get the same 403. The null test comes
        // first and also protects the dereference below.
        if (!event || world->creators.value(eventId) != world->demoUserId)
            return FakeReply::json(FakeRecords::errorBody("FORBIDDEN", QStringLiteral("只能编辑自己发布的漫展")), 403);
        applyBody(*event, request.json());
        return FakeReply::json(world->seen(*event));
    });
    // Lists the events whose creator is the demo user, so an event appears here as soon as it has
    // been created.
    backend.route("GET", "/comic/my-events", [world](const RecordedRequest &request) {
        QList<QJsonObject> mine;
        for (const QJsonObject &event : std::as_const(world->events)) {
            if (world->creators.value(event.value("id").toInteger()) == world->demoUserId)
                mine.append(event);
        }
        return FakeReply::json(world->pageOf(mine, request));
    });
    backend.route("GET", "/comic/my-followed", [world](const RecordedRequest &request) {
        QList<QJsonObject> followed;
        // Walking the events rather than the followed set keeps the timeline order, since a QSet
        // has no defined order.
        for (const QJsonObject &event : std::as_const(world->events)) {
            if (world->followed.contains(event.value("id").toInteger()))
                followed.append(event);
        }
        return FakeReply::json(world->pageOf(followed, request));
    });
    // Pictures published through the presigned uploads are shown from their public address.
    backend.route("GET", "/media/*", [](const RecordedRequest &request) {
        return FakeReply::text(FakeMedia::pictureFor(request.path), 200, "image/jpeg");
    });
}
