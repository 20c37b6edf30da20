#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// JSON records as the backend sends them, small but complete enough for the
// client's readers.
namespace FakeRecords {

// The user the routes act for: every request counts as theirs.
constexpr qint64 signedInUserId = 1;

QJsonObject user(qint64 id);
QJsonObject post(qint64 id, qint64 authorId);
QJsonObject comment(qint64 id, qint64 postId, qint64 authorId);
QJsonObject conversation(qint64 id, qint64 otherUserId);
QJsonObject message(qint64 id, qint64 conversationId, qint64 senderId);
QJsonObject community(qint64 id);
QJsonObject topic(qint64 id);
QJsonObject notification(qint64 id);

// An unsigned token whose payload names the user, as the backend issues them.
QString accessToken(qint64 userId, int serial);

// The trailing decimal id of a path such as "/posts/7" or "/posts/7/like"
// (`segment` counts from the end, 0 = last); 0 when it is not a number.
qint64 pathId(const QString &path, int segment = 0);

// An error answer body as the backend writes it.
QJsonObject errorBody(const QString &code, const QString &message, bool retryable = false);

} // namespace FakeRecords
