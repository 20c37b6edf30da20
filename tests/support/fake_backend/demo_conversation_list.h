#pragma once

#include <QJsonArray>

class FakeBackend;
class RealtimeRoutes;

// The demo account's conversation list as the server keeps it: it answers
// "/chat/sessions", and a conversation the user marks read, over the API or
// the real-time channel, counts no unread message from then on.
namespace DemoConversationList {

// Install after the other POST routes of "/chat/conversations/": the read
// marks are taken out of them and the rest handed back.
void install(FakeBackend &backend, QJsonArray conversations);
// Read marks that come over the channel.
void connect(RealtimeRoutes &routes);

} // namespace DemoConversationList
