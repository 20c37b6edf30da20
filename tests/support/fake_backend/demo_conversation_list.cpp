/*
 * Keeps one stored conversation list and computes the answer to "/chat/sessions" from it on each
 * request. Read marks and arriving messages change the stored unread counts, while newer last
 * messages and the order are worked out on a copy. The route handlers, the channel's callback and
 * the functions below reach the same list through a shared pointer, so install must run before
 * connect or messageArrived has an effect.
 */
#include "support/fake_backend/demo_conversation_list.h"

#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/realtime_routes.h"

#include <QDateTime>
#include <QJsonObject>

#include <algorithm>
#include <memory>

namespace {

// A later install points this at a new list; handlers and callbacks made earlier keep the list
// they captured.
std::shared_ptr<QJsonArray> demoConversationList;

// The number of messages the mark made read.
qint64 markConversationRead(QJsonArray &conversations, qint64 conversationId)
{
    // toObject() gives a copy, so the changed conversation has to be assigned back through the
    // reference. Marking the same conversation again returns 0.
    for (QJsonValueRef entry : conversations) {
        QJsonObject conversation = entry.toObject();
        if (conversation.value("id").toInteger() != conversationId)
            continue;
        const qint64 unread = conversation.value("unread_count").toInteger();
        conversation.insert("unread_count", 0);
        QJsonObject last = conversation.value("last_message").toObject();
        // Community conversations list a last message without this field, and it is not added to
        // them.
        if (last.contains("is_read")) {
            last.insert("is_read", true);
            conversation.insert("last_message", last);
        }
        entry = conversation;
        return unread;
    }
    return 0;
}

QDateTime timeOf(const QJsonValue &createdAt)
{
    QDateTime at = QDateTime::fromString(createdAt.toString(), Qt::ISODate);
    // Only the label changes, not the clock: "09:00:00" becomes 09:00 UTC. Without it, such times
    // would shift by the machine's zone when compared with those ending in Z.
    if (at.timeSpec() == Qt::LocalTime)
        at.setTimeSpec(Qt::UTC); // the server's times without an offset are UTC
    return at;
}

// The list as it stands now: each conversation with its newest message, the most recent first.
QJsonArray current(const QJsonArray &listed, const DemoConversationList::NewestMessage &newest)
{
    QList<QJsonObject> conversations;
    for (const QJsonValue &entry : listed) {
        QJsonObject conversation = entry.toObject();
        const QJsonObject latest = newest(conversation.value("id").toInteger());
        // Strictly newer, so a history whose newest message is the listed one leaves the entry as
        // it was stored.
        if (!latest.isEmpty() && timeOf(latest.value("created_at")) > timeOf(conversation.value("last_message_at"))) {
            conversation.insert("last_message", latest);
            conversation.insert("last_message_at", latest.value("created_at"));
            conversation.insert("updated_at", latest.value("created_at"));
        }
        conversations.append(conversation);
    }
    // Stable, so conversations with equal times keep their stored order.
    std::stable_sort(conversations.begin(), conversations.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return timeOf(a.value("last_message_at")) > timeOf(b.value("last_message_at"));
    });
    QJsonArray answer;
    for (const QJsonObject &conversation : std::as_const(conversations))
        answer.append(conversation);
    return answer;
}

} // namespace

namespace DemoConversationList {

void install(FakeBackend &backend, QJsonArray conversations, NewestMessage newest)
{
    demoConversationList = std::make_shared<QJsonArray>(std::move(conversations));
    backend.route("GET", "/chat/sessions", [list = demoConversationList, newest](const RecordedRequest &) {
        return FakeReply::json(QJsonObject{{"conversations", current(*list, newest)}, {"total", list->size()}});
    });
    // Looked up before the next call registers the same pattern, so that requests other than read
    // marks still reach the earlier handler.
    const FakeBackend::Handler others = backend.handlerFor("POST", "/chat/conversations/*");
    backend.route("POST", "/chat/conversations/*",
                  [list = demoConversationList, others](const RecordedRequest &request) {
        if (!request.path.endsWith("/mark-read"))
            return others ? others(request) : FakeReply::json(QJsonObject{{"detail", "Not Found"}}, 404);
        return FakeReply::json(
            QJsonObject{{"marked", markConversationRead(*list, FakeRecords::pathId(request.path, 1))}});
    });
}

void messageArrived(qint64 conversationId)
{
    if (!demoConversationList)
        return;
    for (QJsonValueRef entry : *demoConversationList) {
        QJsonObject conversation = entry.toObject();
        if (conversation.value("id").toInteger() != conversationId)
            continue;
        // Only the count is stored; the message itself shows up through `newest` at the next
        // request.
        conversation.insert("unread_count", conversation.value("unread_count").toInteger() + 1);
        entry = conversation;
    }
}

void connect(RealtimeRoutes &routes)
{
    // Before install there is no list to mark, and no callback is set.
    if (!demoConversationList)
        return;
    routes.setOnConversationRead(
        [list = demoConversationList](qint64 conversationId) { markConversationRead(*list, conversationId); });
}

} // namespace DemoConversationList
