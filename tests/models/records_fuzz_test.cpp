/*
 * Feeds 400 seeded random JSON objects to the readers of thirteen record types and checks that
 * malformed input ends in a record or an accepted error. RandomJson draws keys from kKeys and
 * values from a table of awkward scalars, nesting arrays and objects to a limited depth.
 * readAndUse passes one such object to the readers in turn, and for types that can write
 * themselves it also checks that writing is stable. The test fixes the clock used by the date
 * helpers for the whole run and stops at the first failing seed, so that the seed can be replayed
 * alone.
 */
#include "models/app_notification.h"
#include "models/comment.h"
#include "models/community.h"
#include "models/community_announcement.h"
#include "models/community_ban.h"
#include "models/community_join_request.h"
#include "models/community_member.h"
#include "models/conversation.h"
#include "models/identity_application.h"
#include "models/message.h"
#include "models/post.h"
#include "models/topic.h"
#include "models/user.h"
#include "platform/async/clock.h"
#include "platform/json/json_errors.h"
#include "utils/app_date_utils.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

// Every key any record reads, so that nested objects hit real fields too.
const QStringList kKeys{"id",
                        "username",
                        "email",
                        "show_email",
                        "display_name",
                        "bio",
                        "avatar_url",
                        "cover_photo_url",
                        "created_at",
                        "is_online",
                        "verified_roles",
                        "verified_role_labels",
                        "avatar_cache_ts",
                        "cover_cache_ts",
                        "user",
                        "author",
                        "content",
                        "video_url",
                        "thumbnail_url",
                        "cover_url",
                        "post_type",
                        "content_category",
                        "display_role_type",
                        "display_role_label",
                        "user_id",
                        "visibility",
                        "is_public",
                        "like_count",
                        "comment_count",
                        "view_count",
                        "is_liked",
                        "updated_at",
                        "topics",
                        "images",
                        "image_urls",
                        "community_id",
                        "community_only",
                        "quoted_post_id",
                        "quoted_post",
                        "quote_post",
                        "quoted_post_unavailable",
                        "unavailable",
                        "name",
                        "post_id",
                        "event_id",
                        "parent_id",
                        "reply_to_user_id",
                        "reply_to_user",
                        "reply_count",
                        "replies",
                        "replies_has_more",
                        "replies_page",
                        "user1_id",
                        "user2_id",
                        "last_message_at",
                        "other_user",
                        "last_message",
                        "unread_count",
                        "type",
                        "community_name",
                        "community_avatar",
                        "conversation_id",
                        "sender_id",
                        "message_type",
                        "media_url",
                        "file_url",
                        "related_id",
                        "is_read",
                        "createdAt",
                        "sent_at",
                        "sentAt",
                        "timestamp",
                        "time",
                        "request_id",
                        "client_msg_id",
                        "clientMsgId",
                        "seq",
                        "status",
                        "upload_progress",
                        "failure_code",
                        "failure_message",
                        "retryable",
                        "quote_message_id",
                        "related_type",
                        "quote_preview",
                        "is_recalled",
                        "slug",
                        "description",
                        "banner_url",
                        "rules",
                        "owner_id",
                        "topic_id",
                        "join_policy",
                        "member_count",
                        "post_count",
                        "my_role",
                        "my_status",
                        "role",
                        "joined_at",
                        "reason",
                        "title",
                        "is_pinned",
                        "message",
                        "icon_url",
                        "color",
                        "follower_count",
                        "is_trending",
                        "is_following",
                        "sender",
                        "notification_type",
                        "role_name",
                        "role_label",
                        "role_id",
                        "label",
                        "application_text",
                        "proof_images",
                        "portfolio_links",
                        "review_comment",
                        "admin_reason"};

// object() and value() call each other, and the depth passed down is what ends the recursion. Both
// draw from the same generator, so adding or reordering a draw changes the objects that existing
// seeds produce.
class RandomJson {
public:
    explicit RandomJson(quint32 seed) : _random(seed) {}

    // Depth counts the levels still allowed below this object. With 3, objects can nest down
    // through depths 2, 1 and 0, and the values of the last are scalars only.
    QJsonObject object(int depth)
    {
        QJsonObject object;
        // Between 0 and 11 draws, so the empty object is covered too. The result can hold fewer
        // keys than draws: a repeated key overwrites its earlier value, and inserting an Undefined
        // value removes the key.
        const int keys = pick(12);
        for (int i = 0; i < keys; ++i)
            object.insert(kKeys.at(pick(int(kKeys.size()))), value(depth));
        return object;
    }

    QJsonValue value(int depth)
    {
        // Built once and shared by later calls. The values sit at the edges of conversion: the
        // limits of qint64, doubles far outside its range, fractions, digits in text that overflow
        // 64 bits, dates with and without a zone, and words that some fields may treat specially.
        // Adding an entry shifts what the existing seeds generate.
        static const QJsonValue scalars[] = {
            QJsonValue(),
            QJsonValue(QJsonValue::Undefined),
            true,
            false,
            0,
            -1,
            42,
            qint64(1714557600),
            qint64(1714557600000),
            std::numeric_limits<qint64>::max(),
            std::numeric_limits<qint64>::min(),
            qint64(1'000'000'000'000),
            qint64(8'640'000'000'000'001),
            1e300,
            -1e300,
            0.5,
            -3.9,
            1714557600.25,
            QString(),
            QStringLiteral(" "),
            QStringLiteral("42"),
            QStringLiteral(" 0x10 "),
            QStringLiteral("abc"),
            QStringLiteral("true"),
            QStringLiteral("1"),
            QStringLiteral("2024-05-01T10:00:00"),
            QStringLiteral("2024-05-01T10:00:00+08:00"),
            QStringLiteral("+275760-09-13T00:00:00Z"),
            QStringLiteral("-271821-04-20T00:00:00Z"),
            QStringLiteral("0000-01-01"),
            QStringLiteral("1714557600000"),
            QStringLiteral("-9223372036854775808"),
            QStringLiteral("99999999999999999999"),
            QStringLiteral("recalled"),
            QStringLiteral("failed"),
            QStringLiteral("quote"),
            QStringLiteral("community"),
            QStringLiteral("image"),
            QStringLiteral("like"),
            QStringLiteral("APPROVED"),
            QStringLiteral("😀"),
            QString(QChar(0)),
        };
        // Above depth 0 the draw is 0 to 9: eight of the ten outcomes give a scalar, 8 an array
        // and 9 an object. At depth 0 it stops at 7, so only scalars remain and the recursion must
        // end.
        const int choice = pick(depth > 0 ? 10 : 8);
        if (choice < 8)
            return scalars[pick(int(std::size(scalars)))];
        if (choice == 8) {
            QJsonArray array;
            // The length is drawn once, before the loop, and lies between 0 and 3. Elements use
            // depth - 1, so arrays use up the nesting allowance just as objects do.
            for (int i = pick(4); i > 0; --i)
                array.append(value(depth - 1));
            return array;
        }
        return object(depth - 1);
    }

private:
    // Returns 0 to bound - 1, both ends included, so bound must be at least 1. The standard fixes
    // the output of mt19937 but not that of the distribution, so a seed may give another object
    // under a different standard library.
    int pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(_random); }

    // Advances with each draw, so a value depends on everything drawn before it from the same
    // seed.
    std::mt19937 _random;
};

// Compares the second writing with the first, not with the random input, because reading may drop
// or convert fields. What must hold is that a written record reads back to the same JSON.
template<typename Record>
void expectRoundTripStable(const Record &record)
{
    const QJsonObject written = record.toJson();
    EXPECT_EQ(Record::fromJson(written).toJson(), written);
}

// Reads one random object; a type or range error is an accepted answer to
// malformed input, anything else (another exception, a crash) is a fault.
void readAndUse(const QJsonObject &json, quint32 seed)
{
    // Runs one reader so that a refusal ends only that reader's checks and the next record still
    // gets the same input. Other exception types are not caught here and so reach the test
    // framework.
    const auto attempt = [&](const char *what, const std::function<void()> &read) {
        try {
            read();
        } catch (const JsonTypeError &) {
        } catch (const JsonRangeError &) {
            // A range error is tolerated from Message and Conversation alone; from another record
            // it fails the test. The names are wrapped in QByteArray because comparing two const
            // char pointers would compare addresses instead of text.
            EXPECT_TRUE(QByteArray(what) == "Message" || QByteArray(what) == "Conversation")
                << what << " seed " << seed;
        }
    };
    attempt("User", [&] { expectRoundTripStable(User::fromJson(json)); });
    attempt("Post", [&] {
        // The same input is used twice, first to create the post and then as an answer merged into
        // it. The merged result is discarded, since that call only has to return or throw an
        // accepted error. Merging an empty object must then leave the written form unchanged.
        const Post post = Post::fromJson(json);
        expectRoundTripStable(post);
        post.mergeJson(json);
        EXPECT_EQ(post.mergeJson(QJsonObject()).toJson(), post.toJson());
    });
    attempt("Comment", [&] { expectRoundTripStable(Comment::fromJson(json)); });
    attempt("Message", [&] {
        const Message message = Message::fromJson(json);
        expectRoundTripStable(message);
        // Whatever the input held, the normalised message must not keep the sentAt spelling. This
        // is reached only when fromJson accepted the object.
        EXPECT_EQ(Message::normalizeJson(json).contains(QStringLiteral("sentAt")), false);
    });
    attempt("Conversation", [&] { expectRoundTripStable(Conversation::fromJson(json)); });
    attempt("Community", [&] { expectRoundTripStable(Community::fromJson(json)); });
    attempt("CommunityMember", [&] { expectRoundTripStable(CommunityMember::fromJson(json)); });
    // These records, and Topic below, are only parsed, with no written form to compare, so the
    // check is that reading returns or throws an accepted error.
    attempt("CommunityBan", [&] { CommunityBan::fromJson(json); });
    attempt("CommunityAnnouncement", [&] { CommunityAnnouncement::fromJson(json); });
    attempt("CommunityJoinRequest", [&] { CommunityJoinRequest::fromJson(json); });
    attempt("Topic", [&] { Topic::fromJson(json); });
    attempt("AppNotification", [&] { expectRoundTripStable(AppNotification::fromJson(json)); });
    // The identity reader converts every scalar and never fails.
    EXPECT_NO_THROW(IdentityApplication::fromJson(json).statusLabel()) << "seed " << seed;
}

TEST(RecordsFuzz, RandomValuesUnderEveryKeyNeverCrash)
{
    // A fixed time keeps date handling the same from run to run, so a failing seed does not depend
    // on when the test was started.
    ManualClock clock(1714557600000);
    // The helpers are handed the address of a local object, so it has to be taken away again
    // before this function returns.
    AppDateUtils::setClock(&clock);
    // A new generator per seed makes the rounds independent: a reported seed can be replayed
    // without running those before it.
    for (quint32 seed = 1; seed <= 400; ++seed) {
        RandomJson random(seed);
        readAndUse(random.object(3), seed);
        // The EXPECT checks record a failure and carry on, so the loop has to look for one itself.
        // It leaves with break, not return, so that the clock is still reset below.
        if (HasFailure()) {
            ADD_FAILURE() << "first failing seed " << seed;
            break;
        }
    }
    // Must come after the last read and before clock is destroyed; otherwise later tests in the
    // same process could reach a dead object.
    AppDateUtils::setClock(nullptr);
}

} // namespace
