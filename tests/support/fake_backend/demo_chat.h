#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

class FakeBackend;
class RealtimeRoutes;

// The demo account's private conversations with their message histories:
// conversation 10 with user 2 (long enough to page into older messages),
// 20 with user 3 (pictures from the backend's storage) and 30 with user 4 (a
// shared post). Pages, catching up, the window around a quoted message and
// the other users' online state are answered from the stored histories.
void installDemoChat(FakeBackend &backend, qint64 demoUserId);

// Keeps every message the demo user sends in its conversation's history,
// echoes it to the user as the server's copy and has the other user answer it
// a moment later over the real-time channel.
void connectDemoChat(FakeBackend &backend, RealtimeRoutes &routes);

// The other user of a demo conversation sends `content`: it is kept in the history and pushed over
// the real-time channel. False for a conversation without a history.
bool sendDemoPeerMessage(RealtimeRoutes &routes, qint64 conversationId, const QString &content);

// Adds a message the server accepted outside the channel (a shared post) to
// its demo conversation's history; nothing for a conversation without one.
void recordDemoChatMessage(qint64 conversationId, const QJsonObject &message);

// The newest message of a demo conversation's history; empty for a conversation without one.
QJsonObject newestDemoChatMessage(qint64 conversationId);
