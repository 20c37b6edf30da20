/*
 * Builds every record from its ids alone, so two calls with the same arguments give equal objects
 * and nothing is stored between calls. Posts, comments and conversations embed the result of
 * user(), which keeps a nested person identical to the standalone record for that id. A changed
 * counter or flag therefore exists only in the caller's copy. The remaining functions serve the
 * routes around these records: they make a token, read an id out of a request path and wrap an
 * error.
 */
#include "support/fake_backend/fake_records.h"

#include <QJsonDocument>
#include <QStringList>

namespace FakeRecords {

namespace {

// One fixed time for all records keeps results independent of the clock, but sorting by it leaves
// ties. It has no zone suffix, so an ISO parser such as QDateTime's takes it as local time.
const QString kCreatedAt = QStringLiteral("2026-01-02T03:04:05");

} // namespace

QJsonObject user(qint64 id)
{
    const QString name = QStringLiteral("user%1").arg(id);
    // QString() is sent as an empty string while a default QJsonValue() is sent as null, so "bio"
    // is present but blank and "avatar_url" is null.
    return {{"id", id},
            {"username", name},
            {"email", name + "@example.com"},
            {"display_name", QStringLiteral("用户%1").arg(id)},
            {"bio", QString()},
            {"avatar_url", QJsonValue()},
            {"created_at", kCreatedAt},
            {"is_online", false},
            {"verified_roles", QJsonArray()}};
}

QJsonObject post(qint64 id, qint64 authorId)
{
    return {{"id", id},
            {"content", QStringLiteral("帖子%1").arg(id)},
            {"visibility", "public"},
            {"user_id", authorId},
            {"author", user(authorId)},
            {"image_urls", QJsonArray()},
            {"like_count", 0},
            {"comment_count", 0},
            {"view_count", 0},
            {"is_liked", false},
            {"created_at", kCreatedAt}};
}

QJsonObject comment(qint64 id, qint64 postId, qint64 authorId)
{
    return {{"id", id},
            {"post_id", postId},
            {"content", QStringLiteral("评论%1").arg(id)},
            {"user_id", authorId},
            {"author", user(authorId)},
            {"parent_id", QJsonValue()},
            {"like_count", 0},
            {"is_liked", false},
            {"created_at", kCreatedAt}};
}

QJsonObject conversation(qint64 id, qint64 otherUserId)
{
    return {{"id", id},
            {"type", "single"},
            {"other_user", user(otherUserId)},
            {"unread_count", 0},
            {"last_message", QJsonValue()},
            {"updated_at", kCreatedAt}};
}

QJsonObject message(qint64 id, qint64 conversationId, qint64 senderId)
{
    return {{"id", id},
            {"conversation_id", conversationId},
            {"sender_id", senderId},
            {"content", QStringLiteral("消息%1").arg(id)},
            {"message_type", "text"},
            {"created_at", kCreatedAt}};
}

QJsonObject community(qint64 id)
{
    return {{"id", id},
            {"name", QStringLiteral("社区%1").arg(id)},
            {"description", QString()},
            {"member_count", 1},
            {"my_role", QJsonValue()},
            {"created_at", kCreatedAt}};
}

QJsonObject topic(qint64 id)
{
    return {{"id", id},
            {"name", QStringLiteral("话题%1").arg(id)},
            {"post_count", 0},
            {"follower_count", 0},
            {"is_trending", false},
            {"is_following", false}};
}

QJsonObject notification(qint64 id)
{
    return {{"id", id},
            {"type", "like"},
            {"content", QStringLiteral("通知%1").arg(id)},
            {"is_read", false},
            {"created_at", kCreatedAt}};
}

// Joins three unpadded base64url parts with dots, the shape of a JWT, with the encoded word "fake"
// in the signature's place. The serial goes into "n", so two tokens for one user differ as long as
// their serials do. "sub" is written as a string, the type JWT gives that claim.
QString accessToken(qint64 userId, int serial)
{
    const auto part = [](const QByteArray &bytes) {
        return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    const QJsonObject payload{{"sub", QString::number(userId)}, {"n", serial}};
    return part(R"({"alg":"none"})") + QLatin1Char('.') + part(QJsonDocument(payload).toJson(QJsonDocument::Compact))
           + QLatin1Char('.') + part("fake");
}

qint64 pathId(const QString &path, int segment)
{
    // Empty parts are skipped, so a leading or trailing slash does not shift the count.
    // "/posts/7/like" gives three parts: segment 1 reads index 3 - 1 - 1 = 1, which is "7", while
    // segment 0 reads "like" and converts to 0.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A path with too few parts answers 0, the same as a part that is no number. The segment has
    // to be zero or more.
    if (segment >= parts.size())
        return 0;
    return parts.at(parts.size() - 1 - segment).toLongLong();
}

QJsonObject errorBody(const QString &code, const QString &message, bool retryable)
{
    return {{"detail", QJsonObject{{"code", code}, {"message", message}, {"retryable", retryable}}}};
}

} // namespace FakeRecords
