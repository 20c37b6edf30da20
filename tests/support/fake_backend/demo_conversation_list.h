#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <functional>

class FakeBackend;
class RealtimeRoutes;

// The demo account's conversation list as the server keeps it: it answers
// "/chat/sessions", and a conversation the user marks read, over the API or
// the real-time channel, counts no unread message from then on. A conversation
// whose history gained a message newer than its listed last one (sent by the
// user or answered) lists that one, and the most recent conversation comes first.
namespace DemoConversationList {

// The newest message a conversation's history holds; empty for none.
using NewestMessage = std::function<QJsonObject(qint64 conversationId)>;

// Install after the other POST routes of "/chat/conversations/": the read
// marks are taken out of them and the rest handed back.
void install(FakeBackend &backend, QJsonArray conversations, NewestMessage newest);
// Read marks that come over the channel.
void connect(RealtimeRoutes &routes);
// The other user of the conversation wrote: it counts one more unread message until the next read mark.
void messageArrived(qint64 conversationId);

} // namespace DemoConversationList
