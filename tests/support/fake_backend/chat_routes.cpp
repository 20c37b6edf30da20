/*
 * Serves the chat reads and writes of the fake backend with generated messages. Ids and senders
 * are computed from the conversation id and query, so the same read gives the same ids each time
 * and a test can predict them. Sent messages are answered but not stored, so later reads do not
 * contain them; only the id counter carries over between sends.
 */
#include "support/fake_backend/chat_routes.h"

#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"

#include <QJsonArray>
#include <QStringList>

#include <memory>

namespace {

// Ids run upwards from firstId and the senders alternate, beginning with the other user. For
// conversation 10, firstId 10100 and count 2, message 10100 is from user 11 and 10101 from the
// signed-in user.
QJsonArray messagesOf(qint64 conversationId, qint64 firstId, int count)
{
    QJsonArray messages;
    for (int i = 0; i < count; ++i)
        messages.append(FakeRecords::message(firstId + i, conversationId,
                                             i % 2 ? FakeRecords::signedInUserId : conversationId + 1));
    return messages;
}

// Conversation 10 is with user 11, conversation 20 with user 21, and so on.
FakeReply readConversation(const RecordedRequest &request)
{
    const QString &path = request.path;
    if (path.endsWith("/messages/around")) {
        // Three messages starting one below the target put it in the middle: target 500 gives 499,
        // 500 and 501.
        const qint64 conversationId = FakeRecords::pathId(path, 2);
        const qint64 target = request.queryValue("target_id").toLongLong();
        return FakeReply::json(QJsonObject{{"messages", messagesOf(conversationId, target - 1, 3)},
                                           {"has_more_before", true},
                                           {"has_more_after", false}});
    }
    if (path.endsWith("/messages")) {
        const qint64 conversationId = FakeRecords::pathId(path, 1);
        // Reading after 10101 starts at 10102. A page read gives each page its own range:
        // conversation 10 starts at 10100 for page 1 and at 10200 for page 2.
        const qint64 first = request.hasQuery("after_id")
                                 ? request.queryValue("after_id").toLongLong() + 1
                                 : conversationId * 1000 + request.queryValue("page").toLongLong() * 100;
        return FakeReply::json(QJsonObject{{"messages", messagesOf(conversationId, first, 2)}, {"has_more", false}});
    }
    const qint64 otherUserId = FakeRecords::pathId(path);
    return FakeReply::json(FakeRecords::conversation(otherUserId * 10, otherUserId));
}

// Two messages for each conversation asked for, in the order asked.
FakeReply batch(const RecordedRequest &request)
{
    QJsonArray conversations;
    // Empty parts are skipped, so "10,,20" asks for two conversations and an empty list gets an
    // empty answer.
    const QStringList ids = request.queryValue("conv_ids").split(',', Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        conversations.append(QJsonObject{{"conversation_id", id.toLongLong()},
                                         {"messages", messagesOf(id.toLongLong(), id.toLongLong() * 1000, 2)}});
    }
    return FakeReply::json(QJsonObject{{"conversations", conversations}});
}

} // namespace

void installChatRoutes(FakeBackend &backend)
{
    // Shared with the send handler, which increments before use, so the first message sent gets id
    // 90001.
    auto nextMessageId = std::make_shared<qint64>(90000);
    backend.route("GET", "/chat/sessions",
                  FakeReply::json(QJsonObject{{"conversations", QJsonArray{FakeRecords::conversation(10, 11),
                                                                           FakeRecords::conversation(20, 21)}},
                                              {"total", 2}}));
    backend.route("GET", "/chat/conversations/*", readConversation);
    backend.route("GET", "/chat/messages/batch", batch);
    backend.route("GET", "/chat/users/*", [](const RecordedRequest &request) {
        return FakeReply::json(QJsonObject{
            {"user_id", FakeRecords::pathId(request.path, 1)}, {"is_online", true}, {"last_seen", QJsonValue()}});
    });
    backend.route("POST", "/chat/conversations/*", [nextMessageId](const RecordedRequest &request) {
        // Marking as read comes in on the same wildcard route, so it is answered first and uses up
        // no message id.
        if (request.path.endsWith("/mark-read"))
            return FakeReply::json(QJsonObject{{"marked", 2}});
        const QJsonObject sent = request.json();
        QJsonObject message =
            FakeRecords::message(++*nextMessageId, FakeRecords::pathId(request.path, 1), FakeRecords::signedInUserId);
        // The sent fields go in last and replace generated ones of the same name, so the client
        // gets back what it sent.
        for (auto it = sent.begin(); it != sent.end(); ++it)
            message.insert(it.key(), it.value());
        return FakeReply::json(message);
    });
}
