/*
 * Builds posts from server JSON, writes them back and derives changed copies. A complete object
 * goes through fromJson, which sets fields whether or not their keys exist; a partial answer goes
 * through mergeJson, whose helpers touch a field only when its key is present. Strict readers
 * throw on a wrong type where lenient ones convert, and the two paths do not use the same reader
 * for every field. A quoted post is read recursively and held by a shared pointer to const, so
 * copies of a post share one quote.
 */
#include "models/post.h"

#include "models/json_values.h"
#include "models/record_dates.h"
#include "platform/json/json_text.h"
#include "platform/json/lenient_json.h"
#include "platform/json/strict_json.h"

#include <QJsonArray>

namespace {

using LenientJson::firstNonNull;

// Topics may come as plain values or as objects with a name. An object without a usable name still
// adds an empty text, so the result keeps one entry per element: [{"name": null}, {}] gives two
// empty texts.
QStringList readTopics(const QJsonValue &value)
{
    QStringList topics;
    // Null counts as a non-list, so a null "topics" in a partial answer empties the list in
    // mergeJson.
    if (!value.isArray())
        return topics;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject()) {
            topics.append(jsonTextForm(element));
            continue;
        }
        const QJsonValue name = element.toObject().value(QLatin1String("name"));
        topics.append(name.isNull() || name.isUndefined() ? QString() : jsonTextForm(name));
    }
    return topics;
}

// Only null means no author here. Any other non-object turns into an empty object through toObject
// and gives a user read from that, whereas mergeAuthor drops the author in the same case.
std::optional<User> readAuthor(const QJsonValue &value)
{
    if (value.isNull())
        return std::nullopt;
    return User::fromJson(value.toObject());
}

std::optional<QStringList> readImages(const QJsonObject &json)
{
    // The first key that holds a list wins, so a null "images" does not hide a list under
    // "image_urls". mergeImages differs: it settles on the first key present, whatever it holds.
    for (const QLatin1String key : {QLatin1String("images"), QLatin1String("image_urls")}) {
        const QJsonValue value = json.value(key);
        if (value.isArray())
            return LenientJson::toTextList(value, false);
    }
    // Absent images are distinct from an empty list: toJson writes the first as null and the
    // second as [].
    return std::nullopt;
}

// Looks for the flag inside the quote object itself, so a null, missing or non-object quote is not
// unavailable by this test.
bool isUnavailableQuote(const QJsonValue &value)
{
    return value.isObject() && LenientJson::isTrue(value.toObject().value(QLatin1String("unavailable")));
}

QString field(const char *key)
{
    return QString::fromLatin1(key);
}

// The first of two keys the object has, whatever its value; none when it has neither.
std::optional<QJsonValue> presentValue(const QJsonObject &json, const char *key, const char *alternative = nullptr)
{
    // contains is also true for a key that holds null. The merge helpers depend on this: a null
    // has to reach them to clear a field, while a missing key returns nothing and leaves the field
    // alone.
    if (json.contains(QLatin1String(key)))
        return json.value(QLatin1String(key));
    // The alternative counts only when the first key is missing altogether: {"author": null,
    // "user": {}} gives the null.
    if (alternative && json.contains(QLatin1String(alternative)))
        return json.value(QLatin1String(alternative));
    return std::nullopt;
}

// Overwrites the target with whatever the reader returns, without falling back to the old value;
// only a missing key keeps it.
void mergeText(const QJsonObject &json, const char *key, std::optional<QString> &target)
{
    if (const std::optional<QJsonValue> value = presentValue(json, key))
        target = LenientJson::toOptionalText(*value);
}

// A plain number has no absent state, so a present null also replaces the old count, with what
// toInt makes of it.
void mergeInt(const QJsonObject &json, const char *key, qint64 &target)
{
    if (const std::optional<QJsonValue> value = presentValue(json, key))
        target = LenientJson::toInt(*value);
}

// Serves ids that may be absent, hence the reader that tells null from a number.
void mergeOptionalInt(const QJsonObject &json, const char *key, std::optional<qint64> &target)
{
    if (const std::optional<QJsonValue> value = presentValue(json, key))
        target = LenientJson::toIntUnlessNull(*value);
}

// Unlike the text and number helpers this one reads strictly, so a value of another type throws
// out of mergeJson.
void mergeBool(const QJsonObject &json, const char *key, std::optional<bool> &target)
{
    if (const std::optional<QJsonValue> value = presentValue(json, key))
        target = StrictJson::optionalBool(*value, field(key));
}

// A null date clears the target, since readBeijingTime gives absent for null.
void mergeDate(const QJsonObject &json, const char *key, std::optional<QDateTime> &target)
{
    if (const std::optional<QJsonValue> value = presentValue(json, key))
        target = RecordDates::readBeijingTime(*value);
}

void mergeAuthor(const QJsonObject &json, Post &post)
{
    // An object replaces the author as a whole, not field by field, so user keys missing from the
    // answer do not keep their old values. Any non-object removes the author.
    if (const std::optional<QJsonValue> value = presentValue(json, "author", "user"))
        post.author = value->isObject() ? std::optional<User>(User::fromJson(value->toObject())) : std::nullopt;
}

void mergeImages(const QJsonObject &json, Post &post)
{
    const std::optional<QJsonValue> value = presentValue(json, "images", "image_urls");
    if (!value)
        return;
    // Null clears the images, a list replaces them, and a value of any other type leaves them as
    // they were.
    if (value->isNull())
        post.images.reset();
    else if (value->isArray())
        post.images = LenientJson::toTextList(*value, false);
}

void mergeQuote(const QJsonObject &json, Post &post)
{
    const std::optional<QJsonValue> value = presentValue(json, "quoted_post", "quote_post");
    // A text, number or list under the key is ignored and the old quote stays; only an object or
    // null goes on to replace it.
    if (!value || !(value->isObject() || value->isNull()))
        return;
    // Flag and pointer change together. Null gives false and no quote, a flagged object gives true
    // and no quote, and any other object gives false and the new quote. The flag beside the quote,
    // "quoted_post_unavailable", is read by fromJson but not here.
    post.quotedPostUnavailable = isUnavailableQuote(*value);
    post.quotedPost.reset();
    if (value->isObject() && !post.quotedPostUnavailable)
        post.quotedPost = std::make_shared<const Post>(Post::fromJson(value->toObject()));
}

} // namespace

Post Post::fromJson(const QJsonObject &json)
{
    using LenientJson::toInt;
    Post post;
    post.id = toInt(json.value(QLatin1String("id")));
    post.content = StrictJson::textField(json, "content");
    post.videoUrl = StrictJson::textField(json, "video_url");
    // The value may come from "cover_url", but the strict reader is given the name "thumbnail_url"
    // in both cases.
    post.thumbnailUrl = StrictJson::optionalText(
        firstNonNull(json, {QLatin1String("thumbnail_url"), QLatin1String("cover_url")}), field("thumbnail_url"));
    post.postType = StrictJson::textField(json, "post_type");
    post.contentCategory = StrictJson::textField(json, "content_category");
    post.displayRoleType = StrictJson::textField(json, "display_role_type");
    post.displayRoleLabel = StrictJson::textField(json, "display_role_label");
    post.userId = toInt(json.value(QLatin1String("user_id")));
    post.visibility = StrictJson::textField(json, "visibility");
    // Stays absent when not given, unlike is_liked and community_only.
    // normalizePostVisibilityForEdit tells absent from false and takes absent as public.
    post.isPublic = StrictJson::boolField(json, "is_public");
    post.author = readAuthor(firstNonNull(json, {QLatin1String("author"), QLatin1String("user")}));
    post.likeCount = toInt(json.value(QLatin1String("like_count")));
    post.commentCount = toInt(json.value(QLatin1String("comment_count")));
    post.viewCount = toInt(json.value(QLatin1String("view_count")));
    post.isLiked = StrictJson::boolField(json, "is_liked").value_or(false);
    post.createdAt = RecordDates::readBeijingTime(json.value(QLatin1String("created_at")));
    post.updatedAt = RecordDates::readBeijingTime(json.value(QLatin1String("updated_at")));
    post.topics = readTopics(json.value(QLatin1String("topics")));
    post.images = readImages(json);
    post.communityId = StrictJson::optionalInt(json.value(QLatin1String("community_id")), field("community_id"));
    post.communityOnly = StrictJson::boolField(json, "community_only").value_or(false);
    post.quotedPostId = LenientJson::toIntUnlessNull(json.value(QLatin1String("quoted_post_id")));
    const QJsonValue quote = firstNonNull(json, {QLatin1String("quoted_post"), QLatin1String("quote_post")});
    // Either mark is enough. toJson writes an unavailable quote as null with the flag beside it,
    // so without the second test the mark would be lost on reading the cache back.
    post.quotedPostUnavailable =
        isUnavailableQuote(quote) || LenientJson::isTrue(json.value(QLatin1String("quoted_post_unavailable")));
    // Each level of quoting is one more call; the recursion ends at a post with no quote object or
    // an unavailable one.
    if (quote.isObject() && !post.quotedPostUnavailable)
        post.quotedPost = std::make_shared<const Post>(fromJson(quote.toObject()));
    return post;
}

QJsonObject Post::toJson() const
{
    using JsonValues::orNull;
    // One value serves both image keys. Absent images become null and not an empty list, so
    // readImages finds no list and reads them as absent again.
    const QJsonValue imageList = images ? QJsonValue(QJsonArray::fromStringList(*images)) : QJsonValue();
    // Thumbnail, author and quote are written only under the spelling that fromJson looks up
    // first. The unavailable flag stands beside the quote because an unavailable quote has no
    // object left to carry it.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("content"), orNull(content)},
        {QStringLiteral("video_url"), orNull(videoUrl)},
        {QStringLiteral("thumbnail_url"), orNull(thumbnailUrl)},
        {QStringLiteral("post_type"), orNull(postType)},
        {QStringLiteral("content_category"), orNull(contentCategory)},
        {QStringLiteral("display_role_type"), orNull(displayRoleType)},
        {QStringLiteral("display_role_label"), orNull(displayRoleLabel)},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("visibility"), orNull(visibility)},
        {QStringLiteral("is_public"), orNull(isPublic)},
        {QStringLiteral("author"), nestedUserJson(author)},
        {QStringLiteral("like_count"), likeCount},
        {QStringLiteral("comment_count"), commentCount},
        {QStringLiteral("view_count"), viewCount},
        {QStringLiteral("is_liked"), orNull(isLiked)},
        {QStringLiteral("created_at"), RecordDates::writeBeijingTime(createdAt)},
        {QStringLiteral("updated_at"), RecordDates::writeBeijingTime(updatedAt)},
        {QStringLiteral("topics"), QJsonArray::fromStringList(topics)},
        {QStringLiteral("images"), imageList},
        {QStringLiteral("image_urls"), imageList},
        {QStringLiteral("quoted_post_id"), orNull(quotedPostId)},
        {QStringLiteral("quoted_post"), quotedPost ? QJsonValue(quotedPost->toJson()) : QJsonValue()},
        {QStringLiteral("quoted_post_unavailable"), quotedPostUnavailable},
        {QStringLiteral("community_id"), orNull(communityId)},
        {QStringLiteral("community_only"), orNull(communityOnly)},
    };
}

// An absent member of Changes means keep, so this can set a value but not clear one: an absent
// displayRoleLabel keeps the old label, while a present empty text replaces it. To drop a quote,
// pass a null "quoted_post" to mergeJson instead.
Post Post::copyWith(const Changes &changes) const
{
    Post copy = *this;
    copy.commentCount = changes.commentCount.value_or(commentCount);
    copy.displayRoleLabel = changes.displayRoleLabel ? changes.displayRoleLabel : displayRoleLabel;
    copy.displayRoleType = changes.displayRoleType ? changes.displayRoleType : displayRoleType;
    copy.isLiked = changes.isLiked ? changes.isLiked : isLiked;
    copy.likeCount = changes.likeCount.value_or(likeCount);
    copy.quotedPost = changes.quotedPost ? changes.quotedPost : quotedPost;
    copy.quotedPostId = changes.quotedPostId ? changes.quotedPostId : quotedPostId;
    copy.updatedAt = changes.updatedAt ? changes.updatedAt : updatedAt;
    copy.viewCount = changes.viewCount.value_or(viewCount);
    return copy;
}

// Works on a copy, so a reader that throws halfway leaves this post as it was. For example,
// {"like_count": 5, "quoted_post": null} sets the count, drops the quote with its unavailable flag
// and keeps everything else, quotedPostId included.
Post Post::mergeJson(const QJsonObject &json) const
{
    Post merged = *this;
    mergeAuthor(json, merged);
    mergeImages(json, merged);
    mergeQuote(json, merged);
    if (json.contains(QLatin1String("topics")))
        merged.topics = readTopics(json.value(QLatin1String("topics")));
    // Each key is paired with a pointer into the copy, so the loop writes straight into merged.
    // The first entry has to spell out std::pair, as the element type cannot be deduced from bare
    // braces.
    for (const auto &[key, target] : {std::pair{"id", &merged.id},
                                      {"user_id", &merged.userId},
                                      {"like_count", &merged.likeCount},
                                      {"comment_count", &merged.commentCount},
                                      {"view_count", &merged.viewCount}})
        mergeInt(json, key, *target);
    // fromJson reads these same keys with the strict reader; here a value of another type goes to
    // the lenient one.
    for (const auto &[key, target] : {std::pair{"content", &merged.content},
                                      {"video_url", &merged.videoUrl},
                                      {"post_type", &merged.postType},
                                      {"content_category", &merged.contentCategory},
                                      {"display_role_type", &merged.displayRoleType},
                                      {"display_role_label", &merged.displayRoleLabel},
                                      {"visibility", &merged.visibility}})
        mergeText(json, key, *target);
    // Kept out of the loop above because it has two spellings and mergeText looks up only one key.
    if (const std::optional<QJsonValue> thumbnail = presentValue(json, "thumbnail_url", "cover_url"))
        merged.thumbnailUrl = LenientJson::toOptionalText(*thumbnail);
    // No default is applied here, so a present key can leave isLiked or communityOnly absent,
    // where fromJson would fill in false.
    for (const auto &[key, target] : {std::pair{"is_public", &merged.isPublic},
                                      {"is_liked", &merged.isLiked},
                                      {"community_only", &merged.communityOnly}})
        mergeBool(json, key, *target);
    mergeDate(json, "created_at", merged.createdAt);
    mergeDate(json, "updated_at", merged.updatedAt);
    mergeOptionalInt(json, "community_id", merged.communityId);
    mergeOptionalInt(json, "quoted_post_id", merged.quotedPostId);
    return merged;
}

QString normalizePostVisibilityForEdit(const std::optional<QString> &visibility, std::optional<bool> isPublic)
{
    // A present visibility decides alone and isPublic is ignored: "private" with isPublic true
    // gives "friends". Unknown texts also fall to the narrower audience.
    if (visibility)
        return *visibility == QLatin1String("public") ? QStringLiteral("public") : QStringLiteral("friends");
    // With neither value known the editor starts from "public".
    return isPublic.value_or(true) ? QStringLiteral("public") : QStringLiteral("friends");
}
