/*
 * Keeps a small in-memory chat for the demo user and serves it over REST and the real-time
 * channel. Installation builds the histories and registers the read routes; connecting then hooks
 * the channel up to the same histories, so it has to come second. A message accepted by the
 * channel is appended to its history and answered by the other user after a delay. The free
 * functions at the end reach the same state through a file-wide pointer, and do nothing useful
 * until a chat is installed.
 */
#include "support/fake_backend/demo_chat.h"

#include "support/fake_backend/demo_conversation_list.h"
#include "support/fake_backend/demo_data.h"

#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/realtime_routes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// Limits both a numbered page and the number of messages returned for after_id.
constexpr int pageSize = 50;

struct Conversation {
    qint64 otherUserId = 0;
    // New messages must be appended: paging counts back from the end, and the newest message is
    // read with last().
    QList<QJsonObject> messages; // oldest first
};

using Histories = std::map<qint64, Conversation>;

// Held by shared pointer, so route handlers, channel callbacks and pending timers work on one set
// of histories.
struct DemoChat {
    qint64 me = 0;
    Histories histories;
};

// One demo history: the chat on conversation 10 runs over three days.
const char *const planLines[] = {
    "周六的漫展你去吗？", "去！我已经买好票了",   "太好了，一起吧",   "我打算出一套新的cos",
    "哪个角色呀？",       "保密，到时候给你惊喜", "哈哈好期待",       "场馆里人肯定很多",
    "我们早点去排队吧",   "八点在地铁站见？",     "可以，我带上相机", "记得带充电宝",
    "还有防晒喷雾",       "我做了一份场贩清单",   "发我看看",         "晚上整理好发你",
};

QString at(const QDateTime &start, int minutes)
{
    // The widening to 64 bits comes before the multiplication, so a large minute count cannot
    // overflow int.
    return start.addSecs(60 * qint64(minutes)).toString(Qt::ISODate);
}

QJsonObject message(qint64 id, qint64 conversationId, qint64 senderId, const QString &content, const QString &createdAt,
                    const QString &type = QStringLiteral("text"))
{
    return {{"id", id},
            {"conversation_id", conversationId},
            {"sender_id", senderId},
            {"content", content},
            {"message_type", type},
            {"is_read", true},
            {"created_at", createdAt}};
}

// The map keys are the conversation ids used in the route paths. The origin is needed because
// picture messages carry full addresses.
Histories demoHistories(const QString &origin, qint64 me)
{
    Histories histories;
    const QDateTime start(QDate(2026, 11, 28), QTime(10, 0), Qt::UTC);

    Conversation &plans = histories[10];
    plans.otherUserId = 2;
    // More than one page on purpose of paging: with 50 per page, page 1 holds 50 messages and page
    // 2 the remaining 14.
    constexpr int planCount = 64;
    // Makes ids 1001 to 1063. The demo user sends those with i = 1, 4, 7 and so on, the other user
    // the rest, and the 16 lines repeat through the modulo.
    for (int i = 0; i < planCount - 1; ++i) {
        const qint64 sender = i % 3 == 1 ? me : plans.otherUserId;
        plans.messages << message(1001 + i, 10, sender, QString::fromUtf8(planLines[i % std::size(planLines)]),
                                  at(start, i * 70));
    }
    // Gets id 1064, directly after the loop's last one, and ends the history with a message from
    // the other user.
    plans.messages << message(1000 + planCount, 10, 2, QStringLiteral("周六几点集合？"), "2026-12-01T09:30:00");

    Conversation &photos = histories[20];
    photos.otherUserId = 3;
    photos.messages << message(2001, 20, 3, QStringLiteral("上次漫展的返图出来啦"), "2026-12-01T08:20:00")
                    << message(2002, 20, me, QStringLiteral("快发我看看！"), "2026-12-01T08:22:00");
    // Gives messages 2003 and 2004, sent at 08:25 and 08:26, with pictures cos-1.jpg and
    // cos-2.jpg. The address is stored both as content and as media_url.
    for (int i = 0; i < 2; ++i) {
        const QString url = origin + QStringLiteral("/storage/chat/cos-%1.jpg").arg(i + 1);
        QJsonObject picture =
            message(2003 + i, 20, 3, url, QStringLiteral("2026-12-01T08:2%1:00").arg(5 + i), QStringLiteral("image"));
        picture.insert("media_url", url);
        photos.messages << picture;
    }
    photos.messages << message(2005, 20, me, QStringLiteral("拍得真好，灯光绝了"), "2026-12-01T08:29:00");

    Conversation &badge = histories[30];
    badge.otherUserId = 4;
    QJsonObject shared =
        message(3001, 30, me, QStringLiteral("分享了一条动态"), "2026-12-01T07:50:00", QStringLiteral("post"));
    shared.insert("related_id", 1);
    badge.messages << shared << message(3002, 30, 4, QStringLiteral("这个徽章你收到了吗"), "2026-12-01T08:00:00");
    return histories;
}

// The list is taken by value, so reversing it leaves the stored history in its oldest-first order.
QJsonArray newestFirst(QList<QJsonObject> messages)
{
    std::reverse(messages.begin(), messages.end());
    QJsonArray list;
    for (const QJsonObject &m : std::as_const(messages))
        list.append(m);
    return list;
}

qint64 idOf(const QJsonObject &m)
{
    return m.value("id").toInteger();
}

FakeReply messagesReply(const Conversation &conversation, const RecordedRequest &request)
{
    const QList<QJsonObject> &all = conversation.messages;
    if (request.path.endsWith(QLatin1String("/around"))) {
        const qint64 target = request.queryValue("target_id").toLongLong();
        const auto found =
            std::find_if(all.cbegin(), all.cend(), [target](const QJsonObject &m) { return idOf(m) == target; });
        // An unknown target gives an empty window instead of an error status.
        if (found == all.cend())
            return FakeReply::json(QJsonObject{{"messages", QJsonArray()}, {"has_more_before", false}});
        const qsizetype index = found - all.cbegin();
        // The window holds up to 20 messages on either side of the target. For target 1031 the
        // index is 30, so indexes 10 to 50 are returned and both flags are true. For 1006 the
        // index is 5, so it starts at 0 and has_more_before is false.
        const qsizetype from = std::max<qsizetype>(0, index - 20);
        return FakeReply::json(QJsonObject{{"messages", newestFirst(all.mid(from, index - from + 21))},
                                           {"has_more_before", from > 0},
                                           {"has_more_after", index + 21 < all.size()}});
    }
    if (request.hasQuery("after_id")) {
        const qint64 after = request.queryValue("after_id").toLongLong();
        QList<QJsonObject> newer;
        // Walks from the oldest message, so when more than 50 are newer than after_id, the ones
        // closest to it are taken.
        for (const QJsonObject &m : all)
            if (idOf(m) > after && newer.size() < pageSize)
                newer << m;
        return FakeReply::json(QJsonObject{{"messages", newestFirst(newer)}, {"has_more", false}});
    }
    // A missing or unreadable page converts to 0 and is raised to 1.
    const int page = std::max(1, request.queryValue("page").toInt());
    // Pages are cut from the end. With 64 messages, page 1 covers indexes 14 to 63 and page 2
    // covers 0 to 13, where has_more turns false. For page 3 the end is -36, and the check below
    // returns an empty slice instead of passing a negative length to mid().
    const qsizetype end = all.size() - qsizetype(page - 1) * pageSize;
    const qsizetype begin = std::max<qsizetype>(0, end - pageSize);
    const QList<QJsonObject> slice = end > 0 ? all.mid(begin, end - begin) : QList<QJsonObject>();
    return FakeReply::json(QJsonObject{{"messages", newestFirst(slice)}, {"has_more", begin > 0}});
}

// The other user of the conversation writes: the message is kept and pushed.
void peerSends(DemoChat &chat, RealtimeRoutes &routes, qint64 conversationId, const QString &content)
{
    // at() throws for an unknown conversation, so callers check that the history exists first.
    Conversation &conversation = chat.histories.at(conversationId);
    const QJsonObject sent = message(routes.nextMessageId(), conversationId, conversation.otherUserId, content,
                                     QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    // Stored before the push, so a client that reloads on the event already finds the message in
    // the history.
    conversation.messages << sent;
    DemoConversationList::messageArrived(conversationId);
    routes.pushTo(chat.me, {{"event", "new_message"}, {"conversation_id", conversationId}, {"data", sent}});
}

// The demo chat of the last backend it was installed on (one per process in practice).
std::shared_ptr<DemoChat> demo;

} // namespace

void installDemoChat(FakeBackend &backend, qint64 demoUserId)
{
    // A second installation replaces the pointer, but routes registered earlier keep the chat they
    // captured.
    demo = std::make_shared<DemoChat>(DemoChat{demoUserId, demoHistories(backend.origin(), demoUserId)});
    for (const auto &[id, conversation] : demo->histories) {
        const qint64 conversationId = id;
        backend.route("GET", QStringLiteral("/chat/conversations/%1/*").arg(conversationId),
                      [chat = demo, conversationId](const RecordedRequest &request) {
            return messagesReply(chat->histories.at(conversationId), request);
        });
    }
    // User 2 is online; the others are not.
    backend.route("GET", "/chat/users/*", [](const RecordedRequest &request) {
        // The user id is the second last segment, with one more segment expected behind it.
        const qint64 userId = request.path.section(QLatin1Char('/'), -2, -2).toLongLong();
        return FakeReply::json(
            QJsonObject{{"user_id", userId}, {"is_online", userId == 2}, {"last_seen", QJsonValue()}});
    });
}

void connectDemoChat(FakeBackend &backend, RealtimeRoutes &routes)
{
    // Without an installed chat there are no histories to attach, so the channel is left as it
    // was.
    if (!demo)
        return;
    routes.setAuthor(demo->me);
    // Each message is stored as sent by the user whose token the channel signed in with.
    routes.setAuthorOfToken(
        [me = demo->me](const QString &token) { return DemoData::userOfToken(token).value_or(me); });
    routes.setEchoesSends(true);
    // The callback keeps a reference to the routes object, which therefore has to outlive the
    // callback and its timers. The chat is captured by shared pointer and needs no such care.
    routes.setOnAccepted([&backend, &routes, chat = demo](const QJsonObject &stored) {
        const qint64 conversationId = stored.value("conversation_id").toInteger();
        // Messages to conversations without a history are neither kept here nor answered.
        if (!chat->histories.count(conversationId))
            return;
        chat->histories.at(conversationId).messages << stored;

        // The backend is the timer's context object, so a pending answer is dropped if the backend
        // is destroyed within the 1.5 seconds.
        QTimer::singleShot(1500, &backend, [&routes, chat, conversationId] {
            peerSends(*chat, routes, conversationId, QStringLiteral("收到～我晚点回你"));
        });
    });
}

bool sendDemoPeerMessage(RealtimeRoutes &routes, qint64 conversationId, const QString &content)
{
    if (!demo || !demo->histories.count(conversationId))
        return false;
    peerSends(*demo, routes, conversationId, content);
    return true;
}

// Appends without looking at id or time, so the message counts as the newest from then on.
void recordDemoChatMessage(qint64 conversationId, const QJsonObject &message)
{
    if (demo && demo->histories.count(conversationId))
        demo->histories.at(conversationId).messages << message;
}

QJsonObject newestDemoChatMessage(qint64 conversationId)
{
    // The empty check is needed because last() requires at least one element.
    if (!demo || !demo->histories.count(conversationId) || demo->histories.at(conversationId).messages.isEmpty())
        return {};
    return demo->histories.at(conversationId).messages.last();
}
