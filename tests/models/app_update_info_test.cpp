/*
 * Feeds literal JSON to AppUpdateInfo::fromJson and checks the record that comes back. The
 * update_available flag is the one strict input here: without a real boolean the read throws
 * JsonFormatError. The other keys are lenient, so a value of the wrong type leaves its field at
 * the default or without a value instead of failing the answer.
 */
#include "models/app_update_info.h"
#include "platform/json/json_errors.h"

#include "models/record_json.h"

#include <gtest/gtest.h>

namespace {

using testing_support::jsonObject;

TEST(AppUpdateInfo, UpdateAvailableMustBeABoolean)
{
    // A missing key, a string, a number and null must give the same message. The try block is used
    // because the text of the error is checked along with its type.
    for (const char *json :
         {R"({})", R"({"update_available": "true"})", R"({"update_available": 1})", R"({"update_available": null})"}) {
        try {
            AppUpdateInfo::fromJson(jsonObject(json));
            ADD_FAILURE() << "accepted " << json;
        } catch (const JsonFormatError &error) {
            EXPECT_STREQ(error.what(), "update_available must be a boolean") << json;
        }
    }
}

TEST(AppUpdateInfo, OnlyTheFlagGivesTheEmptyAnswer)
{
    const AppUpdateInfo info = AppUpdateInfo::fromJson(jsonObject(R"({"update_available": true})"));
    EXPECT_TRUE(info.updateAvailable);
    EXPECT_FALSE(info.forceUpdate);
    EXPECT_EQ(info.platform, QStringLiteral("unknown"));
    EXPECT_EQ(info.channel, QStringLiteral("stable"));
    EXPECT_TRUE(info.releaseNotes.isEmpty());
    EXPECT_FALSE(info.releaseId || info.latestVersion || info.latestBuildNumber || info.minimumSupportedBuildNumber
                 || info.updateAction || info.downloadUrl || info.publishedAt || info.sha256 || info.fileSize);

    const AppUpdateInfo empty;
    EXPECT_FALSE(empty.updateAvailable);
    EXPECT_EQ(empty.platform, QStringLiteral("unknown"));
}

TEST(AppUpdateInfo, FieldRules)
{
    // Text is trimmed, and blank text counts as missing, so channel falls back to "stable".
    // Numbers lose their fraction toward zero: 12.7 gives 12 and -2.5 gives -2, where rounding
    // down would give -3. The string "3" is not accepted as a build number, and blank or non-text
    // release notes are dropped.
    const AppUpdateInfo info = AppUpdateInfo::fromJson(jsonObject(R"({
        "update_available": true, "force_update": true, "platform": "  windows ", "channel": "   ",
        "release_id": 7, "latest_version": " 1.2.0 ", "latest_build_number": 12.7,
        "minimum_supported_build_number": "3", "update_action": "", "download_url": 5,
        "release_notes": [" 修复问题 ", "", "   ", 3, "新增功能"], "published_at": "2024-05-01T10:00:00Z",
        "sha256": "abc", "file_size": -2.5})"));
    EXPECT_TRUE(info.forceUpdate);
    EXPECT_EQ(info.platform, QStringLiteral("windows"));
    EXPECT_EQ(info.channel, QStringLiteral("stable"));
    EXPECT_EQ(info.releaseId, 7);
    EXPECT_EQ(info.latestVersion, QStringLiteral("1.2.0"));
    EXPECT_EQ(info.latestBuildNumber, 12);
    EXPECT_FALSE(info.minimumSupportedBuildNumber.has_value());
    EXPECT_FALSE(info.updateAction.has_value());
    EXPECT_FALSE(info.downloadUrl.has_value());
    EXPECT_EQ(info.releaseNotes, (QStringList{"修复问题", "新增功能"}));
    ASSERT_TRUE(info.publishedAt.has_value());
    EXPECT_EQ(info.publishedAt->toMSecsSinceEpoch(), 1714557600000);
    EXPECT_EQ(info.fileSize, -2);

    // A forced update needs an available one, so the true here is overridden by update_available.
    EXPECT_FALSE(
        AppUpdateInfo::fromJson(jsonObject(R"({"update_available": false, "force_update": true})")).forceUpdate);
    EXPECT_FALSE(
        AppUpdateInfo::fromJson(jsonObject(R"({"update_available": true, "force_update": "true"})")).forceUpdate);
    // The quotes are part of each case because the text is pasted into the JSON as it stands. The
    // last case is therefore a number, which is not read as a date.
    for (const char *published : {R"("someday")", R"("")", R"("  ")", "20240501"}) {
        const QByteArray json = QByteArray(R"({"update_available": true, "published_at": )") + published + "}";
        EXPECT_FALSE(AppUpdateInfo::fromJson(jsonObject(json.constData())).publishedAt.has_value()) << published;
    }
    // Text without an offset keeps its written clock time as local time; the outer spaces are
    // trimmed first.
    const AppUpdateInfo local =
        AppUpdateInfo::fromJson(jsonObject(R"({"update_available": true, "published_at": " 2024-05-01 10:00 "})"));
    EXPECT_EQ(local.publishedAt->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(local.publishedAt->time(), QTime(10, 0));
    // 1e300 does not fit a 64-bit integer, so the size is left out rather than clamped.
    EXPECT_FALSE(AppUpdateInfo::fromJson(jsonObject(R"({"update_available": true, "file_size": 1e300})")).fileSize);
}

} // namespace
