/*
 * Reads comments with their nested replies from JSON, writes them back without the replies, and
 * makes changed copies. Reading is recursive: each reply goes through the same reader, so a reply
 * may carry replies of its own. Numbers and flags go through the lenient helpers, while the
 * content and the shape of the reply list are checked strictly and can throw.
 */
#include "models/comment.h"

#include "models/json_values.h"
#include "models/record_dates.h"
#include "platform/json/lenient_json.h"
#include "platform/json/strict_json.h"

#include <QJsonArray>

namespace {

std::vector<Comment> readReplies(const QJsonValue &value)
{
    std::vector<Comment> replies;
    const QJsonArray array = StrictJson::optionalArray(value, QStringLiteral("replies")).value_or(QJsonArray());
    replies.reserve(size_t(array.size()));
    for (const QJsonValue &element : array) {
        // A null element is read as an empty object, so it still adds a comment and the count
        // matches the array. An element of another type throws, which fails the parent comment
        // too.
        const std::optional<QJsonObject> reply = StrictJson::optionalObject(element, QStringLiteral("replies[]"));
        replies.push_back(Comment::fromJson(reply.value_or(QJsonObject())));
    }
    return replies;
}

qint64 readRepliesPage(const QJsonValue &value)
{
    // Replies sent without a page number count as page 1, the same as the member's default.
    if (value.isNull() || value.isUndefined())
        return 1;
    return LenientJson::toInt(value);
}

} // namespace

Comment Comment::fromJson(const QJsonObject &json)
{
    using LenientJson::toInt;
    using LenientJson::toOptionalInt;
    Comment comment;
    comment.id = toInt(json.value(QLatin1String("id")));
    comment.content =
        StrictJson::optionalText(json.value(QLatin1String("content")), QStringLiteral("content")).value_or(QString());
    comment.userId = toInt(json.value(QLatin1String("user_id")));
    // An event comment's "event_id" also lands in postId. toJson writes "post_id" in either case,
    // which is the key tried first here.
    comment.postId = toInt(LenientJson::firstNonNull(json, {QLatin1String("post_id"), QLatin1String("event_id")}));
    comment.parentId = toOptionalInt(json.value(QLatin1String("parent_id")));
    comment.replyToUserId = toOptionalInt(json.value(QLatin1String("reply_to_user_id")));
    comment.replyToUser = readNestedUser(json.value(QLatin1String("reply_to_user")), QStringLiteral("reply_to_user"));
    // A type error is reported under "author" even when the value came from "user".
    comment.user = readNestedUser(LenientJson::firstNonNull(json, {QLatin1String("author"), QLatin1String("user")}),
                                  QStringLiteral("author"));
    comment.likeCount = toInt(json.value(QLatin1String("like_count")));
    comment.replyCount = toInt(json.value(QLatin1String("reply_count")));
    comment.isLiked = LenientJson::isTrue(json.value(QLatin1String("is_liked")));
    comment.createdAt = RecordDates::readBeijingTime(json.value(QLatin1String("created_at")));
    comment.updatedAt = RecordDates::readBeijingTime(json.value(QLatin1String("updated_at")));
    comment.replies = readReplies(json.value(QLatin1String("replies")));
    comment.repliesHasMore = LenientJson::isTrue(json.value(QLatin1String("replies_has_more")));
    comment.repliesPage = readRepliesPage(json.value(QLatin1String("replies_page")));
    return comment;
}

QJsonObject Comment::toJson() const
{
    using JsonValues::orNull;
    // The reply count is written although the replies aren't, so a comment read back can report 5
    // replies and hold none.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("content"), content},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("post_id"), postId},
        {QStringLiteral("parent_id"), orNull(parentId)},
        {QStringLiteral("reply_to_user_id"), orNull(replyToUserId)},
        {QStringLiteral("reply_to_user"), nestedUserJson(replyToUser)},
        {QStringLiteral("author"), nestedUserJson(user)},
        {QStringLiteral("like_count"), likeCount},
        {QStringLiteral("reply_count"), replyCount},
        {QStringLiteral("is_liked"), isLiked},
        {QStringLiteral("created_at"), RecordDates::writeBeijingTime(createdAt)},
        {QStringLiteral("updated_at"), RecordDates::writeBeijingTime(updatedAt)},
    };
}

Comment Comment::copyWith(const Changes &changes) const
{
    // An unset change keeps the current value, so setting only likeCount to 4 leaves the like flag
    // as it was.
    Comment copy = *this;
    copy.isLiked = changes.isLiked.value_or(isLiked);
    copy.likeCount = changes.likeCount.value_or(likeCount);
    // A present but empty list clears the replies, while an absent one keeps them. Using value_or
    // here would copy the existing list a second time.
    if (changes.replies)
        copy.replies = *changes.replies;
    copy.repliesHasMore = changes.repliesHasMore.value_or(repliesHasMore);
    copy.repliesPage = changes.repliesPage.value_or(repliesPage);
    copy.replyCount = changes.replyCount.value_or(replyCount);
    return copy;
}
