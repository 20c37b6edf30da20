/*
 * Checks how a User is read from JSON, copied, shown and written back, along with the gate that
 * tells the newest detail request from older ones. Reading has two regimes: ids and show_email
 * fall back quietly on odd input, while fields such as username and the cache times throw
 * JsonTypeError. Writing is deliberately not a full mirror of reading, because the creation time
 * is left out. The remaining tests cover the initials, the unwrapping of sign-in payloads and the
 * public copy without private fields.
 */
#include "models/user.h"
#include "models/user_detail_request_gate.h"
#include "platform/json/json_errors.h"

#include "models/record_json.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

using testing_support::jsonObject;

TEST(User, ReadsIdsLenientlyAndKeepsOnlyRealBooleans)
{
    // Unreadable ids become 0 instead of failing the record, and 42.5 counts as unreadable.
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so that row breaks if the id ever
    // passes through floating point.
    const struct {
        const char *json;
        qint64 id;
        // No value stands for "not stated", kept apart from an explicit false. The text "true" and
        // the number 1 both end up here.
        std::optional<bool> showEmail;
    } cases[] = {
        {R"({"id": 42, "show_email": false})", 42, false},
        {R"({"id": "42", "show_email": true})", 42, true},
        {R"({"id": "abc", "show_email": "true"})", 0, std::nullopt},
        {R"({"id": null, "show_email": 1})", 0, std::nullopt},
        {R"({"show_email": null})", 0, std::nullopt},
        {R"({"id": 42.5})", 0, std::nullopt},
        {R"({"id": 9007199254740993})", 9007199254740993, std::nullopt},
    };
    for (const auto &c : cases) {
        const User user = User::fromJson(jsonObject(c.json));
        EXPECT_EQ(user.id, c.id) << c.json;
        EXPECT_EQ(user.showEmail, c.showEmail) << c.json;
    }
}

TEST(User, MissingAndNullFieldsTakeTheirDefaults)
{
    // Null and missing are treated alike: username is null, email is missing, and both come out
    // empty. Optional fields stay unset instead of taking an empty value.
    const User user = User::fromJson(jsonObject(R"({"username": null, "bio": null, "avatar_cache_ts": null})"));
    EXPECT_EQ(user.username, QString());
    EXPECT_EQ(user.email, QString());
    EXPECT_FALSE(user.bio.has_value());
    EXPECT_FALSE(user.displayName.has_value());
    EXPECT_FALSE(user.createdAt.has_value());
    EXPECT_FALSE(user.isOnline.has_value());
    EXPECT_FALSE(user.avatarCacheTs.has_value());
    EXPECT_TRUE(user.verifiedRoles.isEmpty());
}

TEST(User, StrictFieldsOfAnotherTypeFailTheRecord)
{
    // Null was accepted for username, bio and avatar_cache_ts above; here the values are present
    // but of the wrong type. A cache time written as text is refused although an id in that form
    // is accepted, and 1.5 is refused as well.
    for (const char *json : {R"({"username": 5})", R"({"email": true})", R"({"bio": []})", R"({"is_online": "yes"})",
                             R"({"avatar_cache_ts": "1700000000000"})", R"({"cover_cache_ts": 1.5})"})
        EXPECT_THROW(User::fromJson(jsonObject(json)), JsonTypeError) << json;
}

TEST(User, RoleLabelsFollowTheRoles)
{
    // The empty role is dropped first, which leaves two roles; the four labels are then cut to
    // that number, giving A and B.
    const User user = User::fromJson(
        jsonObject(R"({"verified_roles": ["a", "", "b"], "verified_role_labels": ["A", "B", "C", "D"]})"));
    EXPECT_EQ(user.verifiedRoles, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(user.verifiedRoleLabels, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    // A shorter label list is not padded, so three roles can have two labels and an index into the
    // roles may run past the labels. A null label becomes the text "null".
    const User fewerLabels =
        User::fromJson(jsonObject(R"({"verified_roles": ["a", "b", "c"], "verified_role_labels": ["A", null]})"));
    EXPECT_EQ(fewerLabels.verifiedRoleLabels, (QStringList{QStringLiteral("A"), QStringLiteral("null")}));

    // A text where the role list belongs gives no roles, and with no roles the labels are cut to
    // none as well.
    const User noRoles = User::fromJson(jsonObject(R"({"verified_roles": "a", "verified_role_labels": ["A"]})"));
    EXPECT_TRUE(noRoles.verifiedRoles.isEmpty());
    EXPECT_TRUE(noRoles.verifiedRoleLabels.isEmpty());
}

TEST(User, WritesItsKeysAndReadsBackEverythingButTheCreationTime)
{
    const User user = User::fromJson(jsonObject(R"({
        "id": 7, "username": "alice", "email": "a@x.cn", "display_name": "爱丽丝", "bio": null,
        "avatar_url": "a.png", "cover_photo_url": "c.png", "created_at": "2024-05-01T10:00:00",
        "is_online": true, "verified_roles": ["author"], "verified_role_labels": ["作者"],
        "avatar_cache_ts": 1714557600000, "cover_cache_ts": 5})"));
    const QJsonObject json = user.toJson();
    // The keys come back sorted. The roles and their labels are each written under two names, bio
    // is kept as an explicit null, and "created_at" is missing although the input had it.
    // "show_email" is missing because it was not set.
    EXPECT_EQ(json.keys(), (QStringList{"avatar_cache_ts", "avatar_url", "bio", "cover_cache_ts", "cover_photo_url",
                                        "display_name", "email", "id", "is_online", "role_labels", "roles", "username",
                                        "verified_role_labels", "verified_roles"}));
    EXPECT_TRUE(json.value(QStringLiteral("bio")).isNull());
    EXPECT_EQ(json.value(QStringLiteral("roles")), json.value(QStringLiteral("verified_roles")));

    // Comparing the two JSON objects cannot reveal the lost creation time, since neither contains
    // it; the last two checks of this block look at the field itself.
    const User reread = User::fromJson(json);
    EXPECT_EQ(reread.toJson(), json);
    // This millisecond value is far beyond 32 bits, so the field has to stay 64 bits wide through
    // both conversions.
    EXPECT_EQ(reread.avatarCacheTs, 1714557600000);
    EXPECT_TRUE(user.createdAt.has_value());
    EXPECT_FALSE(reread.createdAt.has_value());

    // Once set, even to false, show_email is written and survives being read again.
    User withShowEmail = user;
    withShowEmail.showEmail = false;
    EXPECT_EQ(withShowEmail.toJson().value(QStringLiteral("show_email")), QJsonValue(false));
    EXPECT_EQ(User::fromJson(withShowEmail.toJson()).showEmail, false);
}

TEST(User, CopyWithReplacesOnlyWhatIsGiven)
{
    const User user = User::fromJson(jsonObject(R"({"id": 1, "username": "u", "display_name": "old", "bio": "b"})"));
    // Fields not named in the braces stay without a value, which copyWith takes as "keep the old
    // one".
    const User renamed = user.copyWith({.displayName = QStringLiteral("new")});
    EXPECT_EQ(renamed.displayName, QStringLiteral("new"));
    EXPECT_EQ(renamed.bio, QStringLiteral("b"));
    EXPECT_EQ(renamed.id, 1);

    // An explicit nullopt also means keep, so copyWith cannot be used to clear the display name.
    const User unchanged = user.copyWith({.displayName = std::nullopt, .isOnline = true});
    EXPECT_EQ(unchanged.displayName, QStringLiteral("old"));
    EXPECT_EQ(unchanged.isOnline, true);
}

TEST(User, InitialsTakeTheFirstWholeCharacter)
{
    // "😀" and "𝒜" take two UTF-16 units each, so cutting after one QChar would leave half a
    // character. Upper-casing can lengthen the result: "ß" becomes "SS". An empty name gives "?".
    const struct {
        const char *username;
        const char *initials;
    } cases[] = {{"alice", "A"}, {"", "?"}, {"卡沃", "卡"}, {"😀smile", "😀"}, {"ßeta", "SS"}, {"𝒜b", "𝒜"}};
    for (const auto &c : cases) {
        User user;
        user.username = QString::fromUtf8(c.username);
        EXPECT_EQ(user.initials(), QString::fromUtf8(c.initials)) << c.username;
    }
}

TEST(User, AuthPayloadMayWrapTheUser)
{
    // The nested user wins over the outer fields: 3 is returned, not 9. Without a nested user, or
    // with a null one, the outer object is read as the user; any other type, such as the text "3",
    // throws.
    EXPECT_EQ(userFromAuthPayload(jsonObject(R"({"user": {"id": 3}, "id": 9})")).id, 3);
    EXPECT_EQ(userFromAuthPayload(jsonObject(R"({"id": 9, "username": "bare"})")).username, QStringLiteral("bare"));
    EXPECT_EQ(userFromAuthPayload(jsonObject(R"({"user": null, "id": 9})")).id, 9);
    EXPECT_THROW(userFromAuthPayload(jsonObject(R"({"user": "3", "id": 9})")), JsonTypeError);
}

TEST(User, PublicCopyDropsTheEmailAddress)
{
    // The input fills email, show_email and created_at so that their absence from the copy proves
    // they were removed, not just never set.
    const User user = User::fromJson(jsonObject(
        R"({"id": 4, "username": "bob", "email": "b@x.cn", "show_email": true, "bio": "hi", "created_at": "2024-05-01"})"));
    const User shown = failClosedPublicUser(user);
    EXPECT_EQ(shown.email, QString());
    EXPECT_FALSE(shown.showEmail.has_value());
    EXPECT_FALSE(shown.createdAt.has_value());
    EXPECT_EQ(shown.id, 4);
    EXPECT_EQ(shown.bio, QStringLiteral("hi"));
}

TEST(UserDetailRequestGate, OnlyTheLatestRequestIsCurrent)
{
    // Each begin() hands out the next number, starting at 1, and makes the one before it stale. An
    // answer to request 1 that arrives after request 2 began can thus be recognised and ignored.
    UserDetailRequestGate gate;
    const qint64 first = gate.begin();
    const qint64 second = gate.begin();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_FALSE(gate.isCurrent(first));
    EXPECT_TRUE(gate.isCurrent(second));
}

} // namespace
