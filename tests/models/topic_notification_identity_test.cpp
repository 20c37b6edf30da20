/*
 * Pins how JSON objects become topics, notifications and identity applications, and how forgiving
 * each reader is about badly typed values. Each test parses a literal with jsonObject, hands it to
 * a fromJson, and checks the resulting fields or the helpers computed from them. Numbers given as
 * text are accepted for ids, while some text and boolean fields throw JsonTypeError on another
 * type. The notification test also writes a record out and reads it back. The tables run many
 * inputs through the same checks and print the JSON of a failing row.
 */
#include "models/app_notification.h"
#include "models/identity_application.h"
#include "models/topic.h"
#include "platform/json/json_errors.h"

#include "models/record_json.h"

#include <gtest/gtest.h>

namespace {

using testing_support::jsonObject;

TEST(Topic, ReadsAndCopies)
{
    // One input mixes the number forms: "5" and "12" are read as numbers from text, and the null
    // boolean falls back to false instead of throwing.
    const Topic topic = Topic::fromJson(jsonObject(
        R"({"id": "5", "name": "猫", "post_count": "12", "follower_count": 3.5, "is_trending": true, "is_following": null})"));
    EXPECT_EQ(topic.id, 5);
    EXPECT_EQ(topic.postCount, 12);
    // A fractional count is not truncated: 3.5 gives 0. The identity application's id behaves
    // differently, since 3.9 gives 3 there.
    EXPECT_EQ(topic.followerCount, 0);
    EXPECT_FALSE(topic.isFollowing);

    // The argument replaces isFollowing in the copy, while the other fields checked here carry
    // over.
    const Topic followed = topic.copyWith(true);
    EXPECT_TRUE(followed.isFollowing);
    EXPECT_TRUE(followed.isTrending);
    EXPECT_EQ(followed.name, QStringLiteral("猫"));
    EXPECT_EQ(followed.postCount, 12);

    // A null was tolerated above, but a value of the wrong type fails the whole record. The number
    // 1 does not pass for true either.
    for (const char *json : {R"({"name": 1})", R"({"is_trending": 1})", R"({"color": false})"})
        EXPECT_THROW(Topic::fromJson(jsonObject(json)), JsonTypeError) << json;
}

TEST(AppNotification, TypeFromEitherKey)
{
    // "notification_type" wins over "type" unless it is null. The raw text is kept even when no
    // kind matches it: "Like" stays "Like" but parses to system, because matching is
    // case-sensitive. With neither key the text is empty and the kind is again system.
    const struct {
        const char *json;
        const char *type;
        NotificationType kind;
    } cases[] = {
        {R"({"notification_type": null, "type": "like"})", "like", NotificationType::like},
        {R"({"notification_type": "comment", "type": "like"})", "comment", NotificationType::comment},
        {R"({})", "", NotificationType::system},
        {R"({"type": "Like"})", "Like", NotificationType::system},
        {R"({"type": "community_join_rejected"})", "community_join_rejected", NotificationType::communityJoinRejected},
        {R"({"type": "friend_request"})", "friend_request", NotificationType::friendRequest},
    };
    for (const auto &c : cases) {
        const AppNotification notification = AppNotification::fromJson(jsonObject(c.json));
        EXPECT_EQ(notification.type, QString::fromLatin1(c.type)) << c.json;
        EXPECT_EQ(notification.parsedType(), c.kind) << c.json;
    }
    // The text form carries the enum's name as a prefix, so it differs from the snake_case
    // spelling used in the JSON.
    EXPECT_EQ(notificationTypeText(NotificationType::communityNewAdmin),
              QStringLiteral("NotificationType.communityNewAdmin"));
    EXPECT_THROW(AppNotification::fromJson(jsonObject(R"({"notification_type": 3})")), JsonTypeError);
}

TEST(AppNotification, SenderIdsAndSender)
{
    // A sender id has three outcomes: "12" gives 12, unreadable text gives 0, and null gives no
    // value. Code that tests has_value() therefore still sees a sender for "abc".
    EXPECT_EQ(AppNotification::fromJson(jsonObject(R"({"sender_id": "12"})")).senderId, 12);
    EXPECT_EQ(AppNotification::fromJson(jsonObject(R"({"sender_id": "abc"})")).senderId, 0);
    EXPECT_FALSE(AppNotification::fromJson(jsonObject(R"({"sender_id": null})")).senderId.has_value());
    // A sender that is not an object is dropped without an exception, unlike a notification type
    // that is not text.
    EXPECT_FALSE(AppNotification::fromJson(jsonObject(R"({"sender": "bob"})")).sender.has_value());
    EXPECT_EQ(AppNotification::fromJson(jsonObject(R"({"sender": {"id": 4}})")).sender->id, 4);
}

TEST(AppNotification, WrittenNotificationReadsBack)
{
    // The input names its kind under "type", so the write below also shows which key is used on
    // the way out.
    const AppNotification notification = AppNotification::fromJson(jsonObject(R"({
        "id": 1, "user_id": 2, "sender_id": 3, "sender": {"id": 3, "username": "s"}, "type": "mention",
        "title": "t", "content": "c", "related_id": 9, "related_type": "post", "is_read": false,
        "created_at": "2024-05-01T10:00:00"})"));
    const QJsonObject json = notification.toJson();
    // QJsonObject returns its keys sorted, hence the alphabetical list. "type" is absent because
    // the kind is written as "notification_type".
    EXPECT_EQ(json.keys(), (QStringList{"content", "created_at", "id", "is_read", "notification_type", "related_id",
                                        "related_type", "sender", "sender_id", "title", "user_id"}));
    EXPECT_EQ(json.value(QStringLiteral("notification_type")), QJsonValue(QStringLiteral("mention")));
    // Comparing the second write with the first covers the written keys; the parsed creation time
    // is compared separately.
    const AppNotification reread = AppNotification::fromJson(json);
    EXPECT_EQ(reread.toJson(), json);
    EXPECT_EQ(reread.createdAt, notification.createdAt);

    const AppNotification read = notification.copyWith(true);
    EXPECT_TRUE(read.isRead);
    EXPECT_EQ(read.title, notification.title);
    // copyWith leaves its source alone, so the notification it was called on is still unread.
    EXPECT_FALSE(notification.isRead);
}

TEST(IdentityApplication, RoleNameAndLabel)
{
    // Name and label are resolved separately. The label comes from "role_label", then the nested
    // role's label, then the id as "角色 #7", then "认证身份". A null passes on to the next source, but
    // an empty text blocks the nested role: with "role_label" empty and "role_id" 3 the result is
    // "角色 #3", not "作者". An id of 0 counts as none, and scalars such as 5 and true are turned into
    // text.
    const struct {
        const char *json;
        // No value here means roleName must be unset, which is not the same as being empty.
        std::optional<const char *> name;
        const char *label;
    } cases[] = {
        {R"({})", std::nullopt, "认证身份"},
        {R"({"role_id": 7})", std::nullopt, "角色 #7"},
        {R"({"role_id": null, "role": {"id": "8"}})", std::nullopt, "角色 #8"},
        {R"({"role": {"label": "作者", "name": "author", "id": 2}})", "author", "作者"},
        {R"({"role_label": "", "role": {"label": "作者"}, "role_id": 3})", std::nullopt, "角色 #3"},
        {R"({"role_name": "", "role": {"name": "x"}})", std::nullopt, "认证身份"},
        {R"({"role_name": null, "role": {"name": "x"}})", "x", "认证身份"},
        {R"({"role": "author", "role_id": 0})", std::nullopt, "认证身份"},
        {R"({"role_name": 5, "role_label": true})", "5", "true"},
    };
    for (const auto &c : cases) {
        const IdentityApplication application = IdentityApplication::fromJson(jsonObject(c.json));
        EXPECT_EQ(application.roleName,
                  c.name ? std::optional<QString>(QString::fromUtf8(*c.name)) : std::optional<QString>())
            << c.json;
        EXPECT_EQ(application.roleLabel, QString::fromUtf8(c.label)) << c.json;
    }
}

TEST(IdentityApplication, StatusHelpers)
{
    // The status is trimmed and compared without regard to case, so "  APPROVED " counts as
    // verified. A missing status is pending, but an unknown one such as "archived" sets no flag
    // and still shows the pending label. The label therefore cannot be used to tell whether an
    // application is pending.
    const struct {
        const char *json;
        // At most one of these is true in a row; a suspended application has a label of its own
        // but no flag.
        bool pending, verified, rejected, moreInfo;
        const char *label;
    } cases[] = {
        {R"({})", true, false, false, false, "审核中"},
        {R"({"status": "  APPROVED "})", false, true, false, false, "已认证"},
        {R"({"status": "verified"})", false, true, false, false, "已认证"},
        {R"({"status": "rejected"})", false, false, true, false, "未通过"},
        {R"({"status": "suspended"})", false, false, false, false, "已暂停"},
        {R"({"status": "needs_more_info"})", false, false, false, true, "需补充材料"},
        {R"({"status": "archived"})", false, false, false, false, "审核中"},
        {R"({"status": 1})", false, false, false, false, "审核中"},
    };
    for (const auto &c : cases) {
        const IdentityApplication application = IdentityApplication::fromJson(jsonObject(c.json));
        EXPECT_EQ(application.isPending(), c.pending) << c.json;
        EXPECT_EQ(application.isVerified(), c.verified) << c.json;
        EXPECT_EQ(application.isRejected(), c.rejected) << c.json;
        EXPECT_EQ(application.needsMoreInfo(), c.moreInfo) << c.json;
        EXPECT_EQ(application.statusLabel(), QString::fromUtf8(c.label)) << c.json;
    }
}

TEST(IdentityApplication, ListsTextsAndTruncatedIds)
{
    // "application_text" is null here, so the text is taken from "reason". "admin_reason" supplies
    // the review comment, its number 3 becoming the text "3".
    const IdentityApplication application = IdentityApplication::fromJson(jsonObject(R"({
        "id": 5.0, "proof_images": ["a.jpg", "", "b.jpg"], "portfolio_links": "x", "reason": "我画画",
        "application_text": null, "admin_reason": 3})"));
    EXPECT_EQ(application.id, 5);
    // Empty entries are removed from a list, and below, a plain text where a list belongs gives an
    // empty list.
    EXPECT_EQ(application.proofImages, (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_TRUE(application.portfolioLinks.isEmpty());
    EXPECT_EQ(application.applicationText, QStringLiteral("我画画"));
    EXPECT_EQ(application.reviewComment, QStringLiteral("3"));
    // The fraction is cut off, not rounded: 3.9 gives 3. Signed numbers in text are read too.
    EXPECT_EQ(IdentityApplication::fromJson(jsonObject(R"({"id": 3.9})")).id, 3);
    EXPECT_EQ(IdentityApplication::fromJson(jsonObject(R"({"id": "-4"})")).id, -4);
    EXPECT_FALSE(IdentityApplication::fromJson(jsonObject("{}")).applicationText.has_value());
}

} // namespace
