/*
 * Supports sharing a post into private chats and communities. A client first looks up the
 * conversation by user id, then posts to the conversation id it received. Private messages are
 * completed with server fields and handed to the demo chat's history; community messages are only
 * echoed with an id.
 */
#include "support/fake_backend/demo_chat_share.h"

#include "support/fake_backend/demo_chat.h"
#include "support/fake_backend/fake_backend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace {

// The three fixed pairs must match the conversations built by the demo chat. Other users get a
// derived id, such as 107 for user 7, which has no history there.
qint64 conversationWith(qint64 userId)
{
    switch (userId) {
    case 2:
        return 10;
    case 3:
        return 20;
    case 4:
        return 30;
    default:
        return 100 + userId;
    }
}

QJsonObject community(qint64 id, const char *name, const QJsonValue &avatar)
{
    return {{"id", id}, {"name", QString::fromUtf8(name)}, {"avatar_url", avatar}, {"member_count", 12 + id}};
}

} // namespace

void installDemoChatShare(FakeBackend &backend, qint64 demoUserId)
{
    // The number in this GET path is a user id, while the reply holds the conversation id: asking
    // for 4 returns conversation 30.
    for (qint64 userId = 2; userId <= 11; ++userId) {
        const qint64 id = conversationWith(userId);
        backend.route(
            "GET", QStringLiteral("/chat/conversations/%1").arg(userId),
            FakeReply::json(QJsonObject{
                {"conversation",
                 QJsonObject{{"id", id}, {"type", "single"}, {"user1_id", demoUserId}, {"user2_id", userId}}}}));
    }
    // One counter serves both POST handlers, so private and community messages do not share ids;
    // the first is 950001.
    auto nextId = std::make_shared<qint64>(950'000);
    backend.route("POST", "/chat/conversations/*", [nextId, demoUserId](const RecordedRequest &request) {
        // The leading slash makes section 0 empty, so section 3 of
        // "/chat/conversations/10/messages" is "10".
        const qint64 conversationId = request.path.section(QLatin1Char('/'), 3, 3).toLongLong();
        QJsonObject message = request.json();
        // The server's fields are inserted over the request body, so a client cannot choose its
        // own id, conversation or sender.
        message.insert("id", ++*nextId);
        message.insert("conversation_id", conversationId);
        message.insert("sender_id", demoUserId);
        message.insert("created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        recordDemoChatMessage(conversationId, message);
        return FakeReply::json(message);
    });
    backend.route("GET", "/communities/my",
                  FakeReply::json(QJsonObject{
                      {"communities",
                       QJsonArray{community(1, "上海漫展同好会", QStringLiteral("/storage/avatars/community-1.png")),
                                  community(2, "手办交流群", QJsonValue())}}}));
    backend.route("POST", "/communities/*", [nextId](const RecordedRequest &request) {
        QJsonObject message = request.json();
        message.insert("id", ++*nextId);
        return FakeReply::json(message);
    });
}
