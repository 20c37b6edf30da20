/*
 * Covers Message and Conversation, above all the many forms in which a message time may arrive.
 * Times can come under several keys, as seconds, milliseconds or text, and end up as one instant
 * in createdAt; normalizeJson does the same reduction on the raw JSON. Lenient fields convert or
 * fall back, strict ones throw JsonTypeError, and epoch values outside the date range throw
 * JsonRangeError. A conversation carries its last message and other user, so the message rules
 * apply inside it too.
 */
#include "models/conversation.h"
#include "models/message.h"
#include "platform/json/json_errors.h"
#include "utils/app_date_utils.h"

#include "models/record_json.h"
#include "utils/machine_zone.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

using testing_support::jsonObject;

constexpr qint64 kInstantMs = 1714557600000; // 2024-05-01T10:00:00Z

// Builds an object with a single key, so the time under test has no other key to compete with.
QJsonObject withTime(const char *key, const QJsonValue &value)
{
    return QJsonObject{{QString::fromLatin1(key), value}};
}

// Carries the zone parameter; the expected instants are the same in each zone.
class MessageInZone : public testing_support::MachineZoneTest {};

TEST_P(MessageInZone, EveryTimeFormGivesTheSameInstant)
{
    // The size of a number decides its unit: up to 1,000,000,000,000 it is seconds, above that
    // milliseconds, so ...000 is multiplied by 1000 and ...001 is kept. Negative numbers are taken
    // as seconds. Digits in a string follow the same rule after trimming, and 1714557600.9 loses
    // its fraction before scaling. Date text without an offset is read as UTC, while +08:00 moves
    // the instant back eight hours.
    const struct {
        const char *key;
        QJsonValue value;
        qint64 ms;
    } cases[] = {
        {"sentAt", qint64(1714557600), kInstantMs},
        {"sentAt", kInstantMs, kInstantMs},
        {"created_at", QStringLiteral("1714557600"), kInstantMs},
        {"timestamp", QStringLiteral(" 1714557600000 "), kInstantMs},
        {"time", QStringLiteral("2024-05-01T10:00:00"), kInstantMs},
        {"createdAt", QStringLiteral("2024-05-01 10:00:00"), kInstantMs},
        {"sent_at", QStringLiteral("2024-05-01T10:00:00+08:00"), kInstantMs - 8 * 3600 * 1000},
        {"created_at", 1714557600.9, kInstantMs},
        {"created_at", qint64(1'000'000'000'000), qint64(1'000'000'000'000) * 1000},
        {"created_at", qint64(1'000'000'000'001), qint64(1'000'000'000'001)},
        {"created_at", qint64(-5), -5000},
        {"created_at", qint64(-8'640'000'000'000), -qint64(8'640'000'000'000'000)},
    };
    for (const auto &c : cases) {
        const Message message = Message::fromJson(withTime(c.key, c.value));
        ASSERT_TRUE(message.createdAt.has_value()) << c.key;
        EXPECT_EQ(message.createdAt->toMSecsSinceEpoch(), c.ms) << c.key;
        // Whatever the input form, the result is held as local time; the instant is not changed by
        // that.
        EXPECT_EQ(message.createdAt->timeSpec(), Qt::LocalTime);

        // Writing and reading again must give the same instant, although the original key and form
        // are gone.
        const Message reread = Message::fromJson(message.toJson());
        EXPECT_EQ(reread.createdAt, message.createdAt) << c.key;
    }
}

TEST_P(MessageInZone, MissingOrUnreadableTimesGiveNoTime)
{
    // A date without a time of day is not enough, and a string with a fraction is refused even
    // though the same kind of number is accepted. These leave the time empty instead of throwing.
    for (const QJsonValue &value : {QJsonValue(), QJsonValue(QString()), QJsonValue(QStringLiteral("  ")),
                                    QJsonValue(QStringLiteral("2024-05-01")), QJsonValue(QStringLiteral("later")),
                                    QJsonValue(QStringLiteral("1714557600.5"))})
        EXPECT_FALSE(Message::fromJson(withTime("created_at", value)).createdAt.has_value());
}

INSTANTIATE_TEST_SUITE_P(Zones, MessageInZone, testing_support::machineZones(), testing_support::machineZoneName);

TEST(Message, EpochTimesOutOfRangeAreRangeErrors)
{
    // The limit is 8,640,000,000,000,000 ms on either side of 1970. The first value is above the
    // seconds threshold, so it is milliseconds and one too many. The third is negative, so it is
    // seconds, and times 1000 it passes the limit. The smallest 64-bit integer and the last value
    // would overflow if they were multiplied before being checked.
    for (const QJsonValue &value :
         {QJsonValue(qint64(8'640'000'000'000'001)), QJsonValue(std::numeric_limits<qint64>::min()),
          QJsonValue(qint64(-8'640'000'000'001)), QJsonValue(1e300),
          QJsonValue(QStringLiteral("-9223372036854775807"))})
        EXPECT_THROW(Message::fromJson(withTime("created_at", value)), JsonRangeError);
    // Both limits themselves are allowed: the first as milliseconds, the second as seconds that
    // scale to exactly the negative limit.
    EXPECT_NO_THROW(Message::fromJson(withTime("created_at", qint64(8'640'000'000'000'000))));
    EXPECT_NO_THROW(Message::fromJson(withTime("created_at", qint64(-8'640'000'000'000))));
}

TEST(Message, NormalizeKeepsTheFirstTimeUnderCreatedAt)
{
    // The null created_at is passed over, timestamp is preferred to time, and its value moves to
    // created_at unparsed. The other time keys are removed from the result, while the input object
    // stays untouched.
    const QJsonObject input = jsonObject(R"({"created_at": null, "timestamp": 5, "time": "x", "id": 1})");
    const QJsonObject normalized = Message::normalizeJson(input);
    EXPECT_EQ(normalized, jsonObject(R"({"created_at": 5, "id": 1})"));
    EXPECT_TRUE(input.contains(QStringLiteral("time")));

    EXPECT_EQ(Message::normalizeJson(jsonObject(R"({"created_at": "a", "time": "b"})")),
              jsonObject(R"({"created_at": "a"})"));
    // With nothing but null times, created_at stays as a null key and sentAt is still removed.
    EXPECT_EQ(Message::normalizeJson(jsonObject(R"({"created_at": null, "sentAt": null})")),
              jsonObject(R"({"created_at": null})"));
}

TEST(Message, TypesFlagsAndTexts)
{
    // Names are compared with case, and an unknown name falls back to text. The type key is read
    // when message_type is missing or null.
    const struct {
        const char *json;
        MessageType type;
    } types[] = {
        {R"({"message_type": "image"})", MessageType::image},
        {R"({"message_type": "IMAGE"})", MessageType::text},
        {R"({"message_type": "sticker"})", MessageType::text},
        {R"({"type": "video"})", MessageType::video},
        {R"({"message_type": null, "type": "post"})", MessageType::post},
        {R"({})", MessageType::text},
        {R"({"message_type": "system"})", MessageType::system},
    };
    for (const auto &c : types)
        EXPECT_EQ(Message::fromJson(jsonObject(c.json)).messageType, c.type) << c.json;

    // A null media_url gives way to file_url, and numbers become text for the request id and
    // failure code. A related_type of "quote" makes related_id the quoted message as well. The
    // status "recalled" is enough to mark the message as recalled, even against is_recalled false.
    const Message message = Message::fromJson(jsonObject(R"({
        "id": "5", "media_url": null, "file_url": "f.png", "request_id": 12, "clientMsgId": "c-1",
        "seq": "x", "related_type": "quote", "related_id": 5, "upload_progress": "0.5",
        "failure_code": 3, "status": "recalled", "is_recalled": false})"));
    EXPECT_EQ(message.id, 5);
    EXPECT_EQ(message.mediaUrl, QStringLiteral("f.png"));
    EXPECT_EQ(message.requestId, QStringLiteral("12"));
    EXPECT_EQ(message.clientMsgId, QStringLiteral("c-1"));
    // An unreadable sequence number is 0, but a missing one has no value, as the defaults below
    // show.
    EXPECT_EQ(message.seq, 0);
    EXPECT_EQ(message.quoteMessageId, 5);
    EXPECT_EQ(message.relatedId, 5);
    EXPECT_EQ(message.uploadProgress, 0.5);
    EXPECT_EQ(message.failureCode, QStringLiteral("3"));
    EXPECT_TRUE(message.isRecalled);
    EXPECT_FALSE(message.isRead);

    // Unreadable progress has no value, unlike an unreadable seq, and a null status means sent.
    const Message defaults = Message::fromJson(jsonObject(R"({"status": null, "upload_progress": "abc"})"));
    EXPECT_EQ(defaults.status, QStringLiteral("sent"));
    EXPECT_FALSE(defaults.uploadProgress.has_value());
    EXPECT_FALSE(defaults.seq.has_value());
    EXPECT_FALSE(defaults.quoteMessageId.has_value());
    // An explicit quote_message_id wins over the id taken from the related message.
    EXPECT_EQ(Message::fromJson(jsonObject(R"({"quote_message_id": 7, "related_type": "quote", "related_id": 5})"))
                  .quoteMessageId,
              7);
}

TEST(Message, RetryableAndCanRetry)
{
    // The values are pasted into the JSON as they stand, so the quotes separate text from numbers.
    // Text is compared without regard to case, and "1" counts as true. Words like "yes" give no
    // value rather than false.
    const struct {
        const char *retryable;
        std::optional<bool> value;
    } cases[] = {{"\"TRUE\"", true},    {"1", true},          {"\"1\"", true},
                 {"0.0", false},        {"\"false\"", false}, {"\"yes\"", std::nullopt},
                 {"null", std::nullopt}};
    for (const auto &c : cases) {
        const QByteArray text = QByteArray(R"({"status": "failed", "retryable": )") + c.retryable + "}";
        const Message message = Message::fromJson(jsonObject(text.constData()));
        EXPECT_EQ(message.retryable, c.value) << c.retryable;
        // An unknown retryable counts as not retryable. The check after the loop shows that a
        // failed status is needed too.
        EXPECT_EQ(message.canRetry(), c.value.value_or(false)) << c.retryable;
    }
    EXPECT_FALSE(Message::fromJson(jsonObject(R"({"status": "sent", "retryable": true})")).canRetry());
}

TEST(Message, StrictFieldsOfAnotherTypeFailTheMessage)
{
    // A status of 0 fails, while the null status above falls back to sent.
    for (const char *json : {R"({"content": 1})", R"({"is_read": "true"})", R"({"status": 0})"})
        EXPECT_THROW(Message::fromJson(jsonObject(json)), JsonTypeError) << json;
}

TEST(Message, WritesOptionalKeysOnlyWhenPresent)
{
    Message message;
    message.id = 3;
    const QJsonObject plain = message.toJson();
    // These 14 keys are written even when the message has no value for them. The list is
    // alphabetical because QJsonObject sorts its keys.
    EXPECT_EQ(plain.keys(),
              (QStringList{"client_msg_id", "content", "conversation_id", "created_at", "id", "is_read", "is_recalled",
                           "media_url", "message_type", "related_id", "request_id", "sender_id", "seq", "status"}));

    message.failureCode = QStringLiteral("E1");
    message.retryable = false;
    message.uploadProgress = 0.25;
    message.quoteMessageId = 9;
    message.quotePreview = QStringLiteral("原文");
    message.tempBytes = QByteArray("raw");
    const QJsonObject full = message.toJson();
    // Six fields were set but five keys are added: tempBytes stays in memory and is not written. A
    // retryable of false counts as present and gets its key.
    EXPECT_EQ(full.size(), plain.size() + 5);
    EXPECT_FALSE(full.contains(QStringLiteral("failure_message")));
    const Message reread = Message::fromJson(full);
    EXPECT_EQ(reread.toJson(), full);
    EXPECT_FALSE(reread.tempBytes.has_value());
}

TEST(Message, CopyWithAndItsClearFlags)
{
    Message message;
    message.status = QStringLiteral("failed");
    message.failureCode = QStringLiteral("E1");
    message.failureMessage = QStringLiteral("boom");
    message.retryable = true;
    message.tempBytes = QByteArray("img");

    // The clear flag wins over a failure code passed in the same call, and it also removes the
    // failure message and retryable. The temporary bytes have a flag of their own and survive.
    const Message retried = message.copyWith(
        {.failureCode = QStringLiteral("E2"), .status = QStringLiteral("sending"), .clearFailure = true});
    EXPECT_FALSE(retried.failureCode.has_value());
    EXPECT_FALSE(retried.failureMessage.has_value());
    EXPECT_FALSE(retried.retryable.has_value());
    EXPECT_EQ(retried.status, QStringLiteral("sending"));
    EXPECT_EQ(retried.tempBytes, QByteArray("img"));

    // Here too the clear flag beats the new bytes. Without clearFailure the old failure code stays
    // on the copy, even after it gets a new id.
    const Message sent = message.copyWith({.id = 99, .tempBytes = QByteArray("x"), .clearTempBytes = true});
    EXPECT_FALSE(sent.tempBytes.has_value());
    EXPECT_EQ(sent.id, 99);
    EXPECT_EQ(sent.failureCode, QStringLiteral("E1"));
}

TEST(Conversation, DefaultsAndLenientFields)
{
    // A user or last message that is not an object is dropped without an error. The last check in
    // this test shows the limit: a message object with bad content still fails the conversation.
    const Conversation direct =
        Conversation::fromJson(jsonObject(R"({"id": "4", "other_user": "x", "last_message": 1})"));
    EXPECT_EQ(direct.id, 4);
    EXPECT_EQ(direct.type, QStringLiteral("single"));
    EXPECT_FALSE(direct.isCommunity());
    EXPECT_FALSE(direct.otherUser.has_value());
    EXPECT_FALSE(direct.lastMessage.has_value());
    EXPECT_FALSE(direct.communityId.has_value());

    const Conversation group =
        Conversation::fromJson(jsonObject(R"({"type": "community", "community_id": "abc", "community_name": 5})"));
    EXPECT_TRUE(group.isCommunity());
    // A community id that cannot be read is 0, while a missing one has no value, as in the first
    // conversation.
    EXPECT_EQ(group.communityId, 0);
    EXPECT_EQ(group.communityName, QStringLiteral("5"));

    EXPECT_THROW(Conversation::fromJson(jsonObject(R"({"last_message": {"content": 5}})")), JsonTypeError);
}

TEST(Conversation, WrittenConversationKeepsItsTimes)
{
    const QJsonObject source = jsonObject(R"({
        "id": 1, "user1_id": 2, "user2_id": 3, "last_message_at": "2024-05-01T10:00:00",
        "other_user": {"id": 3, "username": "c", "created_at": "2024-01-01"},
        "last_message": {"id": 8, "content": "hi", "sent_at": 1714557600}, "unread_count": 2,
        "type": "single", "community_id": null, "community_name": null, "community_avatar": null})");
    const Conversation conversation = Conversation::fromJson(source);
    // The object is left changeable so that unread_count can be replaced before it is read again,
    // which shows that the second read uses the written JSON.
    QJsonObject json = conversation.toJson();
    EXPECT_EQ(json.keys(),
              (QStringList{"community_avatar", "community_id", "community_name", "id", "last_message",
                           "last_message_at", "other_user", "type", "unread_count", "user1_id", "user2_id"}));
    json.insert(QStringLiteral("unread_count"), 0);
    const Conversation reread = Conversation::fromJson(json);
    EXPECT_EQ(reread.unreadCount, 0);
    EXPECT_EQ(reread.lastMessageAt, conversation.lastMessageAt);
    // The message time came in as seconds under sent_at and must be the same instant after the
    // conversation has been written and read.
    EXPECT_EQ(reread.lastMessage->createdAt->toMSecsSinceEpoch(), kInstantMs);
    EXPECT_EQ(reread.lastMessage->content, QStringLiteral("hi"));
    // The other user's creation date is read from the source but is not part of the written
    // conversation, so the second read has none.
    EXPECT_TRUE(conversation.otherUser->createdAt.has_value());
    EXPECT_FALSE(reread.otherUser->createdAt.has_value());
    // last_message_at has no offset and is taken as UTC, so its hour is still 10 here whatever the
    // zone of the machine.
    EXPECT_EQ(AppDateUtils::toUtcIsoText(*reread.lastMessageAt), QStringLiteral("2024-05-01T10:00:00.000Z"));
}

} // namespace
