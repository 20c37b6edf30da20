#include "support/fake_backend/demo_conversation_list.h"

#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/realtime_routes.h"

#include <QJsonObject>

#include <memory>

namespace {

std::shared_ptr<QJsonArray> demoConversationList;

// The number of messages the mark made read.
qint64 markConversationRead(QJsonArray &conversations, qint64 conversationId)
{
    for (QJsonValueRef entry : conversations) {
        QJsonObject conversation = entry.toObject();
        if (conversation.value("id").toInteger() != conversationId)
            continue;
        const qint64 unread = conversation.value("unread_count").toInteger();
        conversation.insert("unread_count", 0);
        QJsonObject last = conversation.value("last_message").toObject();
        if (last.contains("is_read")) {
            last.insert("is_read", true);
            conversation.insert("last_message", last);
        }
        entry = conversation;
        return unread;
    }
    return 0;
}

} // namespace

namespace DemoConversationList {

void install(FakeBackend &backend, QJsonArray conversations)
{
    demoConversationList = std::make_shared<QJsonArray>(std::move(conversations));
    backend.route("GET", "/chat/sessions", [list = demoConversationList](const RecordedRequest &) {
        return FakeReply::json(QJsonObject{{"conversations", *list}, {"total", list->size()}});
    });
    const FakeBackend::Handler others = backend.handlerFor("POST", "/chat/conversations/*");
    backend.route("POST", "/chat/conversations/*",
                  [list = demoConversationList, others](const RecordedRequest &request) {
        if (!request.path.endsWith("/mark-read"))
            return others ? others(request) : FakeReply::json(QJsonObject{{"detail", "Not Found"}}, 404);
        return FakeReply::json(
            QJsonObject{{"marked", markConversationRead(*list, FakeRecords::pathId(request.path, 1))}});
    });
}

void connect(RealtimeRoutes &routes)
{
    if (!demoConversationList)
        return;
    routes.setOnConversationRead(
        [list = demoConversationList](qint64 conversationId) { markConversationRead(*list, conversationId); });
}

} // namespace DemoConversationList
