#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Reading the app events that arrive inside "message" frames: each function
// turns one event (or its data) into the value its stream carries. Data of an
// unexpected shape falls back instead of failing.
namespace WebSocketAppEvents {

// The event's "data" when it is an object, otherwise the whole event.
QJsonObject dataView(const QJsonObject &event);

// "new_message": the message with nested data lifted, aliases resolved, the
// time under "created_at", led by "event", "conversation_id" and "unread_count".
QJsonObject flattenNewMessage(const QJsonObject &event);

// "message_read", "conversation_read" and "message_recalled".
QJsonObject conversationEvent(const QString &name, const QJsonObject &view);

// "new_notification" and "notifications_read".
QJsonObject notificationEvent(const QString &name, const QJsonObject &view);

// "typing" and "stop_typing": an "event" entry is added only when missing.
QJsonObject typingEvent(const QString &name, const QJsonObject &view);

QJsonObject friendAcceptedChat(const QJsonObject &event);

// The object items of "session_list"; none when no list was sent.
std::optional<QList<QJsonObject>> sessionList(const QJsonObject &event);

// The conversation of a flattened message: an integer, or decimal text; else 0.
qint64 conversationIdOf(const QJsonObject &message);

// An id's text form as the server would print it (numbers without decimals).
std::optional<QString> idText(const QJsonValue &value);

} // namespace WebSocketAppEvents
