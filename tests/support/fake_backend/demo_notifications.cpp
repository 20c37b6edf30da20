/*
 * Serves a fixed set of notifications and keeps track of which have been read.
 * installDemoNotifications copies the table into a shared list that its list, count and read
 * routes capture, and each answer works out the unread count anew from that list. servedList lets
 * pushDemoLiveNotification reach the same list without owning it: some seconds after the first
 * client connects, one more notice is added there and pushed over the channel. The routes have to
 * be installed by then for the notice to join their list.
 */
#include "support/fake_backend/demo_notifications.h"

#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/realtime_routes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr int pageSize = 20;

// read is only the state at the start; Stored::read is the one that changes and is sent.
struct DemoNotice {
    qint64 id;
    const char *type;
    qint64 senderId; // 0: from the system
    const char *title;
    const char *content;
    qint64 relatedId; // 0: none
    int minutesAgo;
    bool read;
};

// Posts 101-107 and communities 1-2 are the demo world's own.
const DemoNotice notices[] = {
    {1001, "comment", 3, "评论了你的帖子", "这套 cos 的道具是自己做的吗？太还原了", 102, 4, false},
    {1002, "like", 2, "赞了你的帖子", "", 101, 12, false},
    {1003, "friend_request", 7, "请求添加你为好友", "你好，我也喜欢漫展，交个朋友吧", 0, 35, false},
    {1004, "mention", 5, "在帖子中提到了你", "@demo 周末一起去拍外景吗", 105, 58, false},
    {1005, "message", 2, "发来一条消息", "周六几点集合？", 10, 61, false},
    {1006, "community_announcement", 3, "在「上海漫展同好会」发布了公告", "本周六下午两点，老地方集合", 1, 90, false},
    {1007, "friend_accept", 6, "通过了你的好友申请", "", 0, 150, false},
    {1008, "community_join_request", 8, "申请加入「手办交流群」", "想和大家一起交流手办", 2, 200, false},
    {1009, "system", 0, "系统通知", "卡沃社区公约已更新，请留意新的发帖规范", 0, 320, false},
    {1010, "community_join_approved", 3, "通过了你加入「上海漫展同好会」的申请", "", 1, 600, true},
    {1011, "like", 4, "赞了你的评论", "", 103, 700, true},
    {1012, "community_mention", 9, "在「上海漫展同好会」中提到了你", "@demo 场贩清单麻烦看一下", 1, 800, true},
    {1013, "comment", 5, "回复了你的评论", "同意，这次的场馆比上次大多了", 101, 900, true},
    {1014, "community_new_admin", 3, "将你设为「上海漫展同好会」的管理员", "", 1, 1000, true},
    {1015, "like", 6, "赞了你的帖子", "", 104, 1200, true},
    {1016, "community_kicked", 8, "将你移出了「模型同好群」", "", 2, 1500, true},
    {1017, "community_join_rejected", 8, "拒绝了你加入「模型同好群」的申请", "", 2, 1600, true},
    {1018, "community_banned", 8, "在「手办交流群」中将你禁言", "禁言 1 小时", 2, 1700, true},
    {1019, "like", 7, "赞了你的帖子", "", 105, 2000, true},
    {1020, "comment", 9, "评论了你的帖子", "求链接！", 106, 2300, true},
    {1021, "like", 2, "赞了你的帖子", "", 107, 2600, true},
    {1022, "mention", 3, "在评论中提到了你", "@demo 你上次说的那家店叫什么", 102, 3000, true},
    {1023, "like", 5, "赞了你的帖子", "", 101, 3500, true},
    {1024, "friend_accept", 2, "通过了你的好友申请", "", 0, 4000, true},
};

// Server times carry no zone and are UTC.
QString minutesAgo(int minutes)
{
    // Worked out on each call, so a notice 4 minutes old is given as 11:56:00 when asked for at
    // 12:00:00 and keeps that age however long the backend runs.
    return QDateTime::currentDateTimeUtc().addSecs(-60LL * minutes).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

struct Stored {
    DemoNotice notice;
    bool read;
};

QJsonObject noticeJson(const DemoNotice &n, bool read, qint64 demoUserId,
                       const std::function<QJsonObject(qint64)> &userJson)
{
    return {{"id", n.id},
            {"user_id", demoUserId},
            {"sender_id", n.senderId ? QJsonValue(n.senderId) : QJsonValue()},
            {"sender", n.senderId ? QJsonValue(userJson(n.senderId)) : QJsonValue()},
            {"notification_type", QString::fromLatin1(n.type)},
            {"title", QString::fromUtf8(n.title)},
            {"content", QString::fromUtf8(n.content)},
            {"related_id", n.relatedId ? QJsonValue(n.relatedId) : QJsonValue()},
            {"is_read", read},
            {"created_at", minutesAgo(n.minutesAgo)}};
}

// Chat message notices are counted by the chats, not here.
int unreadCount(const QList<Stored> &stored)
{
    // At the start 1001 to 1009 are unread, but 1005 is a chat message, which leaves 8.
    return int(std::count_if(stored.cbegin(), stored.cend(), [](const Stored &s) {
        return !s.read && QLatin1String(s.notice.type) != QLatin1String("message");
    }));
}

// The list the last installed routes serve, for the live notification to join.
std::weak_ptr<QList<Stored>> servedList;

} // namespace

void installDemoNotifications(FakeBackend &backend, qint64 demoUserId, std::function<QJsonObject(qint64)> userJson)
{
    auto stored = std::make_shared<QList<Stored>>();
    for (const DemoNotice &n : notices)
        stored->append(Stored{n, n.read});
    // Kept weakly: the routes' captures own the list, so it goes when they go. A second install
    // points the live notice to the newer list.
    servedList = stored;

    backend.route("GET", "/notifications/", [stored, demoUserId, userJson](const RecordedRequest &request) {
        const int page = qMax(1, request.queryValue("page").toInt());
        QJsonArray list;
        // Page 2 starts at position 20 and takes the last 4 of the 24 notices; a page past the end
        // gives an empty list. The cast comes before the multiplication, so the product is not
        // computed in int.
        for (qsizetype i = qsizetype(page - 1) * pageSize; i < stored->size() && list.size() < pageSize; ++i)
            list.append(noticeJson(stored->at(i).notice, stored->at(i).read, demoUserId, userJson));
        return FakeReply::json(QJsonObject{{"notifications", list},
                                           {"has_more", qsizetype(page) * pageSize < stored->size()},
                                           {"unread_count", unreadCount(*stored)}});
    });
    backend.route("GET", "/notifications/unread-count", [stored](const RecordedRequest &) {
        return FakeReply::json(QJsonObject{{"unread_count", unreadCount(*stored)}});
    });
    backend.route("POST", "/notifications/*", [stored](const RecordedRequest &request) {
        // The id is the last segment but one, as in /notifications/1003/read. A segment that is no
        // number reads as 0, which matches no notice, and the answer then carries the unchanged
        // count.
        const qint64 id = request.path.section(QLatin1Char('/'), -2, -2).toLongLong();
        for (Stored &s : *stored) {
            if (s.notice.id == id)
                s.read = true;
        }
        return FakeReply::json(
            QJsonObject{{"message", QStringLiteral("已读")}, {"unread_count", unreadCount(*stored)}});
    });
}

void pushDemoLiveNotification(FakeBackend &backend, RealtimeRoutes &realtime,
                              std::function<QJsonObject(qint64)> userJson)
{
    auto sent = std::make_shared<bool>(false);
    // backend and realtime are captured by reference and must still exist when the hub emits or
    // the timer fires. The hub is the context object of both, so destroying it cancels them.
    QObject::connect(&backend.webSocket(), &FakeWebSocketHub::clientConnected, &backend.webSocket(),
                     [&backend, &realtime, sent, userJson] {
        // exchange returns the old value: false on the first connection and true on later ones, so
        // a reconnect does not start a second timer.
        if (std::exchange(*sent, true))
            return;
        QTimer::singleShot(8000, &backend.webSocket(), [&realtime, userJson] {
            static const DemoNotice live{1100, "comment", 2,    "评论了你的帖子", "刚看到，下次漫展带上我！",
                                         104,  0,         false};
            int unread = 1;
            // The list is updated before the push, so a client that fetches again on the event
            // finds the notice at the top. With nothing read yet the count goes from 8 to 9; if
            // the list is gone, 1 is sent.
            if (const std::shared_ptr<QList<Stored>> stored = servedList.lock()) {
                stored->prepend(Stored{live, false});
                unread = unreadCount(*stored);
            }
            realtime.push(QJsonObject{{"event", "new_notification"},
                                      {"data", QJsonObject{{"notification", noticeJson(live, false, 1, userJson)},
                                                           {"unread_count", unread}}}});
        });
    });
}
