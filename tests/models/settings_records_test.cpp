/*
 * Checks how the notification and privacy settings are read from server answers and how the
 * privacy settings are written back. The two readers treat bad values differently: the
 * notification switches fall to off, while most privacy fields throw JsonTypeError. The post
 * preset is the exception, as it is normalised both on reading and on writing.
 */
#include "models/notification_settings.h"
#include "models/privacy_settings.h"
#include "platform/json/json_errors.h"

#include "models/record_json.h"

#include <gtest/gtest.h>

namespace {

using testing_support::jsonObject;

TEST(NotificationSettings, ReadsBothAnswerShapesAndOnlyTheBooleanTrueTurnsASwitchOn)
{
    // The expected values are listed as push, message, sound.
    struct Case {
        const char *json;
        NotificationSettings expected;
    };
    // Text "true", the number 1 and null all leave a switch off without an error. The last case
    // shows that an empty nested map still wins over the keys beside it.
    const Case cases[] = {
        {R"({"settings": {"notify_push": true, "notify_message": false, "notify_sound": true}})", {true, false, true}},
        {R"({"notify_push": true, "notify_message": false, "notify_sound": true})", {true, false, true}},
        {R"({"notify_push": "true", "notify_message": 1, "notify_sound": null})", {false, false, false}},
        {R"({})", {false, false, false}},
        // A "settings" that is not a map: the answer itself holds the keys.
        {R"({"settings": "none", "notify_message": true})", {false, true, false}},
        // Keys beside a nested map are not read.
        {R"({"settings": {}, "notify_push": true})", {false, false, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NotificationSettings::fromJson(jsonObject(c.json)), c.expected) << c.json;
}

TEST(NotificationSettings, EachServerKeyHasItsOwnPreferenceMirror)
{
    EXPECT_EQ(NotificationSettings::preferenceKeyOf("notify_push"), "pref_push_notifications");
    EXPECT_EQ(NotificationSettings::preferenceKeyOf("notify_message"), "pref_message_alerts");
    EXPECT_EQ(NotificationSettings::preferenceKeyOf("notify_sound"), "pref_sound_enabled");
    // An unknown key gives an empty name instead of an error, so callers must check for it.
    EXPECT_EQ(NotificationSettings::preferenceKeyOf("likes"), QString());
}

TEST(PrivacySettings, MissingKeysKeepTheDefaultsAndThePostPresetIsNormalised)
{
    struct Case {
        const char *json;
        PrivacySettings expected;
    };
    const PrivacySettings defaults;
    // Null counts as missing. For the post preset, "friends_only" becomes "friends", while
    // "private" and the number 2 fall back to "public". The other texts pass through unchanged.
    const Case cases[] = {
        {R"({})", defaults},
        {R"({"profile_visibility": null, "show_email": null})", defaults},
        {R"({"profile_visibility": "private", "post_default_visibility": "friends", "show_email": true,
             "allow_search": false, "allow_friend_requests": "none"})",
         {"private", "friends", true, false, "none"}},
        {R"({"post_default_visibility": "friends_only"})", {"public", "friends", false, true, "everyone"}},
        {R"({"post_default_visibility": 2})", defaults},
        {R"({"post_default_visibility": "private"})", defaults},
        // Values this client does not offer are kept as the server wrote them.
        {R"({"profile_visibility": "friends", "allow_friend_requests": "mutuals"})",
         {"friends", "public", false, true, "mutuals"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PrivacySettings::fromJson(jsonObject(c.json)), c.expected) << c.json;
}

TEST(PrivacySettings, AValueOfTheWrongTypeIsRefusedRatherThanReadAsTheDefault)
{
    // post_default_visibility is left out on purpose, since a number there reads as the default
    // and does not throw.
    for (const char *json : {R"({"show_email": "yes"})", R"({"allow_search": 0})", R"({"profile_visibility": 1})",
                             R"({"allow_friend_requests": false})"})
        EXPECT_THROW(PrivacySettings::fromJson(jsonObject(json)), JsonTypeError) << json;
}

TEST(PrivacySettings, TheBodyHoldsAllFiveKeysWithThePostPresetNormalised)
{
    // Starts from the unnormalised "friends_only", so writing has to convert it as well. Reading
    // the body back therefore gives "friends", not the value set here.
    const PrivacySettings settings{"friends", "friends_only", true, false, "friends_of_friends"};
    EXPECT_EQ(settings.toJson(), jsonObject(R"({"profile_visibility": "friends", "post_default_visibility": "friends",
                                                 "show_email": true, "allow_search": false,
                                                 "allow_friend_requests": "friends_of_friends"})"));
    EXPECT_EQ(PrivacySettings::fromJson(settings.toJson()),
              (PrivacySettings{"friends", "friends", true, false, "friends_of_friends"}));
}

} // namespace
