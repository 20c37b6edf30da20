/*
 * Seeds two in-memory histories in the constructor, then registers four routes per community whose
 * handlers share one object. Rows stand in ascending id order with the newest last: paging stops
 * at the first id that is too large, and the newest-message lookup takes the last row. Sending
 * appends a row and hands it to the push hook, while recalling flags a row in place. Rows store
 * only the sender's id; the user record is added to the copy that goes out. The push and sender
 * hooks may be set after installation, because the handlers look at them on each request.
 */
#include "support/fake_backend/demo_community_chat.h"

#include "support/fake_backend/fake_backend.h"

#include <QDateTime>
#include <QJsonArray>

namespace {

constexpr int communityChatPageSize = 50;

const char *const talk[] = {
    "大家早上好！",       "周六的漫展有人一起吗？", "我去，已经买好票了",       "场馆在哪个门进？",
    "二号门，离地铁最近", "有人出原神的 cos 吗",    "我出胡桃，求合影",         "场贩清单我放群文件了",
    "谢谢群主！",         "今年的限定徽章好看",     "听说排队要两个小时",       "早点去吧，八点开门",
    "我带了充电宝可以借", "有没有拼车的",           "我从浦东出发，还有两个位", "带我一个！",
    "拍照记得开闪光",     "场馆里面信号不好",       "我们在三号展台集合",       "收到",
};

// Counts minutes from 12:00 UTC on 30 November 2026 and writes the offset, so timeAt(7) gives
// 2026-11-30T12:07:00Z.
QString timeAt(int minutes)
{
    return QDateTime(QDate(2026, 11, 30), QTime(12, 0), Qt::UTC).addSecs(60 * qint64(minutes)).toString(Qt::ISODate);
}

qint64 communityChatIdOf(const QJsonObject &row)
{
    return row.value("id").toInteger();
}

} // namespace

DemoCommunityChat::DemoCommunityChat(qint64 me, UserJson userJson, const QString &origin)
    : _me(me), _userJson(std::move(userJson))
{
    Chat &big = _chats[1];
    big.conversationId = 60;
    qint64 id = 3000;
    int minute = 0;
    // Returns a copy of the appended row, so a caller that adds fields to it must write it back
    // over big.messages.last(). Ids and times grow with each call: the first row is 3001 at 12:07,
    // the second 3002 at 12:14.
    const auto add = [&](qint64 sender, const QString &content, const QString &type = QStringLiteral("text")) {
        QJsonObject row{{"id", ++id},
                        {"conversation_id", big.conversationId},
                        {"community_id", 1},
                        {"sender_id", sender},
                        {"content", content},
                        {"message_type", type},
                        {"created_at", timeAt(minute += 7)}};
        big.messages.append(row);
        return row;
    };
    add(0, QStringLiteral("欢迎新成员加入上海漫展同好会"), QStringLiteral("system"));
    // Six rounds of 20 lines make 120 rows, enough to page back more than once. Senders run
    // through users 2 to 8 and shift by one each round: the first line comes from user 2 in round
    // 0 and from user 3 in round 1.
    for (int round = 0; round < 6; ++round)
        for (int i = 0; i < int(std::size(talk)); ++i)
            add(2 + (i + round) % 7, QString::fromUtf8(talk[i]));
    for (int i = 0; i < 3; ++i) {
        const QString url = origin + QStringLiteral("/storage/community/booth-%1.jpg").arg(i + 1);
        QJsonObject picture = add(3 + i, url, QStringLiteral("image"));
        picture.insert("media_url", url);
        big.messages.last() = picture;
    }
    QJsonObject post = add(5, QStringLiteral("我的漫展攻略，收藏备用"), QStringLiteral("post"));
    post.insert("related_id", 101);
    big.messages.last() = post;
    // The question has to be added before its reply, which takes the id and text of the quoted
    // row.
    const QJsonObject asked = add(2, QStringLiteral("有人知道几点检票吗？"));
    QJsonObject reply = add(_me, QStringLiteral("九点半，提前半小时排队就好"));
    reply.insert("quote_message_id", communityChatIdOf(asked));
    reply.insert("quote_preview", asked.value("content"));
    big.messages.last() = reply;
    // Must stay the last row: its id 6000 follows the seeded ids 3001 to 3127, and its time 09:00
    // follows their last one, 02:49 UTC on the same day.
    big.messages.append(newestAtStart(1));

    Chat &small = _chats[2];
    small.conversationId = 70;
    id = 4000;
    minute = 0;
    for (const char *line : {"手办交流群开张啦", "新到的机甲模型太帅了"}) {
        small.messages.append(QJsonObject{{"id", ++id},
                                          {"conversation_id", small.conversationId},
                                          {"community_id", 2},
                                          {"sender_id", 8},
                                          {"content", QString::fromUtf8(line)},
                                          {"message_type", "text"},
                                          {"created_at", timeAt(minute += 30)}});
    }
    small.messages.append(newestAtStart(2));
}

// Static, so the conversation list can show this row without a chat object. The id is the
// conversation's times 100, which gives 6000 and 7000. An id other than 1 gets the second chat's
// row.
QJsonObject DemoCommunityChat::newestAtStart(qint64 communityId)
{
    const bool big = communityId == 1;
    const qint64 conversationId = big ? 60 : 70;
    return {{"id", conversationId * 100},
            {"conversation_id", conversationId},
            {"community_id", communityId},
            {"sender_id", 3},
            {"content", big ? QStringLiteral("场贩清单已更新，大家看看还缺什么") : QStringLiteral("周末一起去逛逛吧")},
            {"message_type", "text"},
            {"created_at", big ? QStringLiteral("2026-12-01T09:00:00") : QStringLiteral("2026-11-30T20:00:00")}};
}

// The map is keyed by community, so the conversation is found by a scan over the chats.
QJsonObject DemoCommunityChat::newestOnConversation(qint64 conversationId) const
{
    for (const auto &[communityId, chat] : _chats)
        if (chat.conversationId == conversationId && !chat.messages.isEmpty())
            return chat.messages.last();
    return {};
}

std::shared_ptr<DemoCommunityChat> DemoCommunityChat::install(FakeBackend &backend, qint64 demoUserId,
                                                              UserJson userJson)
{
    // The constructor is private, so std::make_shared could not call it. The origin is needed this
    // early because the seeded pictures carry full addresses.
    std::shared_ptr<DemoCommunityChat> chat(new DemoCommunityChat(demoUserId, std::move(userJson), backend.origin()));
    // Routes exist only for the seeded communities, so a handler's _chats[communityId] finds an
    // entry and does not create an empty one.
    for (const auto &[communityId, _] : chat->_chats)
        route(backend, chat, communityId);
    return chat;
}

QStringList DemoCommunityChat::sendPaths()
{
    return {sendPath(1), sendPath(2)};
}

QString DemoCommunityChat::sendPath(qint64 communityId)
{
    return QStringLiteral("/communities/%1/chat/messages").arg(communityId);
}

void DemoCommunityChat::route(FakeBackend &backend, const std::shared_ptr<DemoCommunityChat> &chat, qint64 communityId)
{
    const QString base = QStringLiteral("/communities/%1").arg(communityId);
    // The routes keep the chat alive as long as the backend.
    backend.route("GET", base + "/chat", [chat, communityId](const RecordedRequest &r) {
        return FakeReply::json(chat->page(communityId, r));
    });
    backend.route("GET", base + "/chat/messages/around", [chat, communityId](const RecordedRequest &r) {
        return FakeReply::json(chat->around(communityId, r.queryValue("target_id").toLongLong()));
    });
    backend.route("POST", sendPath(communityId), [chat, communityId](const RecordedRequest &r) {
        return FakeReply::json(chat->send(communityId, r));
    });
    // The message id is the last path segment; text that is not a number becomes 0, an id no row
    // has.
    backend.route("DELETE", base + "/chat/messages/*", [chat, communityId](const RecordedRequest &r) {
        return FakeReply::json(chat->recall(communityId, r.path.section('/', -1).toLongLong(), r));
    });
}

// Works on a copy, so the stored row stays without a user record. Sender 0 marks a system notice,
// which goes out without one.
QJsonObject DemoCommunityChat::withSender(QJsonObject row) const
{
    const qint64 sender = row.value("sender_id").toInteger();
    if (sender > 0)
        row.insert("sender", _userJson(sender));
    return row;
}

// The window ends at the newest row, or before the first row whose id is not below before_id. With
// the 128 seeded rows of community 1, the first page holds indexes 78 to 127 and starts at id
// 3079; before_id=3079 gives 28 to 77, and before_id=3029 gives 0 to 27 with has_more false.
QJsonObject DemoCommunityChat::page(qint64 communityId, const RecordedRequest &request)
{
    const Chat &chat = _chats[communityId];
    qsizetype end = chat.messages.size();
    if (request.hasQuery("before_id")) {
        const qint64 before = request.queryValue("before_id").toLongLong();
        end = 0;
        while (end < chat.messages.size() && communityChatIdOf(chat.messages.at(end)) < before)
            ++end;
    }
    const qsizetype start = std::max<qsizetype>(0, end - communityChatPageSize);
    QJsonArray rows;
    for (qsizetype i = start; i < end; ++i)
        rows.append(withSender(chat.messages.at(i)));
    return {{"messages", rows},
            {"has_more", start > 0},
            {"conversation", QJsonObject{{"id", chat.conversationId}, {"community_id", communityId}}}};
}

// Gives up to 20 rows on each side of the target, clipped at the ends of the history: id 3031
// stands at index 30, so indexes 10 to 50 come back. An unknown target gets an empty window, not
// an error.
QJsonObject DemoCommunityChat::around(qint64 communityId, qint64 targetId)
{
    const Chat &chat = _chats[communityId];
    qsizetype at = -1;
    for (qsizetype i = 0; i < chat.messages.size(); ++i)
        if (communityChatIdOf(chat.messages.at(i)) == targetId)
            at = i;
    if (at < 0)
        return {{"messages", QJsonArray()}, {"has_more_before", false}};
    const qsizetype start = std::max<qsizetype>(0, at - 20);
    const qsizetype end = std::min<qsizetype>(chat.messages.size(), at + 21);
    QJsonArray rows;
    for (qsizetype i = start; i < end; ++i)
        rows.append(withSender(chat.messages.at(i)));
    return {{"messages", rows}, {"has_more_before", start > 0}};
}

// Looks for a repeat before it takes an id or pushes, so a retry causes neither a second row nor a
// second event. A message without a client id skips that check and is new each time.
QJsonObject DemoCommunityChat::send(qint64 communityId, const RecordedRequest &request)
{
    Chat &chat = _chats[communityId];
    const QJsonObject sent = request.json();
    const qint64 sender = _sender ? _sender(request) : _me;
    // A sender's repeated client message id is the same message: the first one is answered again.
    const QString clientId = sent.value("client_msg_id").toString();
    for (const QJsonObject &row : std::as_const(chat.messages))
        if (!clientId.isEmpty() && row.value("client_msg_id").toString() == clientId
            && row.value("sender_id").toInteger() == sender)
            return {{"message", withSender(row)}};
    // Ids continue from 90001, above the seeded 6000 and 7000, which keeps the list in the
    // ascending order page() needs.
    QJsonObject row{{"id", ++_nextId},
                    {"conversation_id", chat.conversationId},
                    {"community_id", communityId},
                    {"sender_id", sender},
                    {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    for (const char *key :
         {"content", "message_type", "media_url", "mention_user_ids", "quote_message_id", "client_msg_id"})
        if (sent.contains(QLatin1String(key)))
            row.insert(QLatin1String(key), sent.value(QLatin1String(key)));
    // The preview is the first 50 characters of the quoted text. A quoted id that this chat does
    // not hold leaves the message without one.
    if (sent.contains("quote_message_id"))
        for (const QJsonObject &quoted : std::as_const(chat.messages))
            if (communityChatIdOf(quoted) == sent.value("quote_message_id").toInteger())
                row.insert("quote_preview", quoted.value("content").toString().left(50));
    // Stored before the push, so a hook that reads the history already finds the message.
    chat.messages.append(row);
    const QJsonObject shown = withSender(row);
    if (_push)
        _push({{"event", "new_message"}, {"conversation_id", chat.conversationId}, {"data", shown}});
    return {{"message", shown}};
}

// Sets a flag and leaves the row in its place with its content, so paging is unaffected. Only the
// sender's own message is changed; the answer is the same when no row matches, and no event is
// pushed.
QJsonObject DemoCommunityChat::recall(qint64 communityId, qint64 messageId, const RecordedRequest &request)
{
    const qint64 sender = _sender ? _sender(request) : _me;
    for (QJsonObject &row : _chats[communityId].messages)
        if (communityChatIdOf(row) == messageId && row.value("sender_id").toInteger() == sender)
            row.insert("is_recalled", true);
    return {{"message", "操作成功"}};
}
