/*
 * Covers Community and the member, ban, announcement and join request records that go with it. Ids
 * are read leniently and missing settings take defaults, but text, flags and nested users of the
 * wrong type throw JsonTypeError. Role and membership checks compare the stored text exactly. The
 * zone suite then checks that dates keep their written clock time and their local or UTC form when
 * a record is written and read again.
 */
#include "models/community.h"
#include "models/community_announcement.h"
#include "models/community_ban.h"
#include "models/community_join_request.h"
#include "models/community_member.h"
#include "platform/json/json_errors.h"

#include "models/record_json.h"
#include "utils/machine_zone.h"

#include <gtest/gtest.h>

namespace {

using testing_support::jsonObject;

TEST(Community, OnlyAnIdGivesTheDefaults)
{
    // A community without a join policy counts as one that needs approval, and without my_status
    // the reader is not a member.
    const Community community = Community::fromJson(jsonObject(R"({"id": 3})"));
    EXPECT_EQ(community.id, 3);
    EXPECT_EQ(community.name, QString());
    EXPECT_EQ(community.visibility, QStringLiteral("public"));
    EXPECT_EQ(community.joinPolicy, QStringLiteral("approval"));
    EXPECT_EQ(community.status, QStringLiteral("active"));
    EXPECT_EQ(community.memberCount, 0);
    EXPECT_FALSE(community.myRole.has_value());
    EXPECT_FALSE(community.myStatus.has_value());
    EXPECT_FALSE(community.topicId.has_value());
    EXPECT_TRUE(community.isApproval());
    EXPECT_FALSE(community.isMember());
}

TEST(Community, RoleAndMembershipTestsCompareExactly)
{
    // Membership depends on my_status alone and the role checks on my_role alone: the second row
    // is an admin and a manager but no member, because "Active" differs in case from "active". A
    // manager is an owner or an admin.
    const struct {
        const char *json;
        bool member, pending, owner, admin, manager;
    } cases[] = {
        {R"({"my_status": "active", "my_role": "owner"})", true, false, true, false, true},
        {R"({"my_status": "Active", "my_role": "admin"})", false, false, false, true, true},
        {R"({"my_status": "pending", "my_role": "member"})", false, true, false, false, false},
        {R"({"my_role": "Owner"})", false, false, false, false, false},
        {R"({})", false, false, false, false, false},
    };
    for (const auto &c : cases) {
        const Community community = Community::fromJson(jsonObject(c.json));
        EXPECT_EQ(community.isMember(), c.member) << c.json;
        EXPECT_EQ(community.isPending(), c.pending) << c.json;
        EXPECT_EQ(community.isOwner(), c.owner) << c.json;
        EXPECT_EQ(community.isAdmin(), c.admin) << c.json;
        EXPECT_EQ(community.isManager(), c.manager) << c.json;
    }
    EXPECT_FALSE(Community::fromJson(jsonObject(R"({"join_policy": "open"})")).isApproval());
}

TEST(Community, StrictFieldsOfAnotherTypeFailTheRecord)
{
    // These fields do not convert other types to text, so a number, a boolean or a list fails the
    // whole record.
    for (const char *json : {R"({"name": 1})", R"({"visibility": true})", R"({"my_role": []})"})
        EXPECT_THROW(Community::fromJson(jsonObject(json)), JsonTypeError) << json;
    EXPECT_THROW(CommunityMember::fromJson(jsonObject(R"({"user": "u"})")), JsonTypeError);
    EXPECT_THROW(CommunityBan::fromJson(jsonObject(R"({"reason": 5})")), JsonTypeError);
    // The string "true" fails here, whereas a null is_pinned is accepted as false in the
    // announcement test further down.
    EXPECT_THROW(CommunityAnnouncement::fromJson(jsonObject(R"({"is_pinned": "true"})")), JsonTypeError);
    EXPECT_THROW(CommunityJoinRequest::fromJson(jsonObject(R"({"user": 1})")), JsonTypeError);
}

TEST(Community, CopyWithChangesTheMembership)
{
    const Community community = Community::fromJson(jsonObject(R"({"id": 1, "name": "n", "my_role": "admin"})"));
    // The arguments are role, then status. std::nullopt means keep the old value, so it cannot be
    // used to clear a role.
    const Community pending = community.copyWith(std::nullopt, QStringLiteral("pending"));
    EXPECT_EQ(pending.myRole, QStringLiteral("admin"));
    EXPECT_EQ(pending.myStatus, QStringLiteral("pending"));
    EXPECT_EQ(pending.name, QStringLiteral("n"));
    const Community joined = community.copyWith(QStringLiteral("member"), QStringLiteral("active"));
    EXPECT_EQ(joined.myRole, QStringLiteral("member"));
    EXPECT_TRUE(joined.isMember());
}

TEST(Community, MemberBanAnnouncementAndJoinRequest)
{
    // The user id may be numeric text. Without a role or status the record is an ordinary active
    // member.
    const CommunityMember member = CommunityMember::fromJson(jsonObject(R"({"id": 1, "user_id": "2"})"));
    EXPECT_EQ(member.role, QStringLiteral("member"));
    EXPECT_EQ(member.status, QStringLiteral("active"));
    EXPECT_EQ(member.userId, 2);
    EXPECT_FALSE(member.isOwner());
    EXPECT_FALSE(member.isAdmin());
    EXPECT_TRUE(CommunityMember::fromJson(jsonObject(R"({"role": "owner"})")).isOwner());

    User online;
    online.id = 2;
    online.isOnline = true;
    // Replacing the user leaves the member's own fields as they were.
    EXPECT_EQ(member.copyWith(online).user->isOnline, true);
    EXPECT_EQ(member.copyWith(online).userId, 2);

    // A user_id does not create a user; that needs a user object in the JSON.
    const CommunityBan ban = CommunityBan::fromJson(jsonObject(R"({"id": 4, "user_id": 5, "reason": "spam"})"));
    EXPECT_FALSE(ban.user.has_value());
    EXPECT_EQ(ban.reason, QStringLiteral("spam"));

    // Null is treated as absent for both fields, giving an empty title and an announcement that is
    // not pinned.
    const CommunityAnnouncement announcement =
        CommunityAnnouncement::fromJson(jsonObject(R"({"title": null, "is_pinned": null, "author": {"id": 9}})"));
    EXPECT_EQ(announcement.title, QString());
    EXPECT_FALSE(announcement.isPinned);
    EXPECT_EQ(announcement.author->id, 9);

    const CommunityJoinRequest request =
        CommunityJoinRequest::fromJson(jsonObject(R"({"id": 6, "message": "让我加入", "user": {"id": 7}})"));
    EXPECT_FALSE(request.createdAt.has_value());
    EXPECT_EQ(request.user->id, 7);
}

// Carries the zone parameter, so that the date checks do not depend on the zone of the machine
// that runs them.
class CommunityInZone : public testing_support::MachineZoneTest {};

TEST_P(CommunityInZone, DatesKeepTheirWrittenFieldsAndRoundTrip)
{
    // Text without an offset is taken as local time, so the hour stays 10 in each zone while the
    // instant differs. An unreadable date leaves the field without a value and does not fail the
    // record.
    const Community local =
        Community::fromJson(jsonObject(R"({"created_at": "2024-05-01T10:00:00", "updated_at": "yesterday"})"));
    ASSERT_TRUE(local.createdAt.has_value());
    EXPECT_EQ(local.createdAt->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(local.createdAt->time(), QTime(10, 0));
    EXPECT_FALSE(local.updatedAt.has_value());

    // The trailing Z marks the time as UTC, and it is kept that way rather than converted to local
    // time.
    const Community utc = Community::fromJson(jsonObject(R"({"created_at": "2024-05-01T10:00:00Z"})"));
    EXPECT_EQ(utc.createdAt->timeSpec(), Qt::UTC);
    EXPECT_EQ(utc.createdAt->time(), QTime(10, 0));

    // The input sets all 18 keys, so a field that toJson leaves out shows up in the size check.
    const Community full = Community::fromJson(jsonObject(R"({
        "id": 1, "name": "画师", "slug": "art", "description": "d", "avatar_url": "a", "banner_url": "b",
        "rules": "r", "owner_id": 2, "topic_id": 3, "visibility": "private", "join_policy": "open",
        "member_count": 4, "post_count": 5, "status": "active", "my_role": "owner", "my_status": "active",
        "created_at": "2024-05-01T10:00:00", "updated_at": "2024-05-02T10:00:00.123Z"})"));
    const QJsonObject json = full.toJson();
    EXPECT_EQ(json.size(), 18);
    const Community reread = Community::fromJson(json);
    EXPECT_EQ(reread.toJson(), json);
    EXPECT_EQ(reread.createdAt, full.createdAt);
    // The written text has to tell local from UTC. If a Z were added to the local time, the second
    // read would give UTC and, outside that zone, another instant.
    EXPECT_EQ(reread.createdAt->timeSpec(), Qt::LocalTime);
    // The input ends in .123 seconds, so this also fails if the milliseconds are lost in writing.
    EXPECT_EQ(reread.updatedAt, full.updatedAt);
    EXPECT_EQ(reread.updatedAt->timeSpec(), Qt::UTC);

    // The status is missing from the input but is still written, because the reader filled in its
    // default. The join date uses a space in place of the T.
    const CommunityMember member = CommunityMember::fromJson(
        jsonObject(R"({"id": 1, "community_id": 2, "user_id": 3, "role": "admin", "joined_at": "2024-05-01 08:00:00",
                       "user": {"id": 3, "username": "m"}})"));
    const QJsonObject memberJson = member.toJson();
    EXPECT_EQ(memberJson.keys(), (QStringList{"community_id", "id", "joined_at", "role", "status", "user", "user_id"}));
    const CommunityMember memberReread = CommunityMember::fromJson(memberJson);
    EXPECT_EQ(memberReread.toJson(), memberJson);
    EXPECT_EQ(memberReread.joinedAt, member.joinedAt);
}

INSTANTIATE_TEST_SUITE_P(Zones, CommunityInZone, testing_support::machineZones(), testing_support::machineZoneName);

} // namespace
