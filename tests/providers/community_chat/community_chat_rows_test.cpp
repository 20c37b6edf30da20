/*
 * Checks how loosely shaped chat JSON is read, matched, ordered and merged, using static calls on
 * in-memory rows with no network, clock or state shared between tests. Single-value readers come
 * first, then the rule that pairs an unsent row with its server copy, then the sort, then the
 * merge that depends on both. Quote previews and the readers for upload, send and member answers
 * follow. Input that can't be read is expected to give nullopt, an empty text or an empty list
 * rather than an error.
 */
#include "providers/community_chat/community_chat_rows.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using Rows = CommunityChatRows;

QJsonObject at(const QString &createdAt, QJsonObject fields = {})
{
    // The map is taken by value, so the caller's object stays as it was; a created_at already
    // among the fields would be replaced.
    fields.insert("created_at", createdAt);
    return fields;
}

TEST(CommunityChatRowsTest, IdsAndIdentitiesAcceptNumbersAndTheirText)
{
    EXPECT_EQ(Rows::messageId({{"id", 42}}), 42);
    EXPECT_EQ(Rows::messageId({{"id", "42"}}), 42);
    // The whole text has to be a number: a leading digit is not enough, and a fraction is refused
    // rather than rounded to 4 or 5.
    EXPECT_EQ(Rows::messageId({{"id", "4x"}}), std::nullopt);
    EXPECT_EQ(Rows::messageId({{"id", 4.5}}), std::nullopt);
    // The server id wins when both are present. The client id is the fallback and carries a
    // "client:" prefix, so it can't collide with a numeric id, and an empty one counts as absent.
    EXPECT_EQ(Rows::messageIdentity({{"id", 42}, {"client_msg_id", "c"}}), QString("42"));
    EXPECT_EQ(Rows::messageIdentity({{"id", "42"}}), QString("42"));
    EXPECT_EQ(Rows::messageIdentity({{"client_msg_id", "c1"}}), QString("client:c1"));
    EXPECT_EQ(Rows::messageIdentity({{"client_msg_id", ""}}), std::nullopt);
    EXPECT_EQ(Rows::parseInt(QJsonValue("12")), 12);
    EXPECT_EQ(Rows::parseInt(QJsonValue(true)), std::nullopt);
}

TEST(CommunityChatRowsTest, AServerCopyMatchesItsUnsentRowByClientIdOrWithoutOneByItsFieldsWithinThreeMinutes)
{
    // This row has no message_type, yet it must match a server row that says "text", so an absent
    // type has to compare equal to text. Its time ends in Z while the server times below carry no
    // zone; both must be read as UTC, or the 179 s case would depend on the machine's time zone.
    const QJsonObject sending =
        at("2026-12-01T08:00:00Z",
           {{"status", "sending"}, {"client_msg_id", "community_12_1"}, {"sender_id", 1}, {"content", "你好"}});
    struct Case {
        const char *what;
        QJsonObject listed;
        QJsonObject server;
        bool matches;
    };
    QJsonObject failed = sending;
    failed.insert("status", "failed");
    // An equal client id decides alone, even an hour apart, while a different one rules the match
    // out even when sender and content agree. The field comparison is for server rows without a
    // client id, and its window is exclusive: 179 s matches, 180 s does not.
    const Case cases[] = {
        {"same client id", sending, at("2026-12-01T09:00:00", {{"client_msg_id", "community_12_1"}}), true},
        {"a failed row by its client id: stored after all", failed,
         at("2026-12-01T08:00:00", {{"client_msg_id", "community_12_1"}}), true},
        {"a failed row never by its fields", failed,
         at("2026-12-01T08:00:10", {{"sender_id", 1}, {"content", "你好"}, {"message_type", "text"}}), false},
        {"the same words from another device, with its own client id", sending,
         at("2026-12-01T08:00:10",
            {{"sender_id", 1}, {"content", "你好"}, {"message_type", "text"}, {"client_msg_id", "community_12_9"}}),
         false},
        {"same fields, sender as text, 179 s later", sending,
         at("2026-12-01T08:02:59", {{"sender_id", "1"}, {"content", "你好"}, {"message_type", "text"}}), true},
        {"same fields 180 s earlier", sending, at("2026-12-01T07:57:00", {{"sender_id", 1}, {"content", "你好"}}),
         false},
        {"other content", sending, at("2026-12-01T08:00:00", {{"sender_id", 1}, {"content", "您好"}}), false},
        {"empty media equals none", sending,
         at("2026-12-01T08:00:00", {{"sender_id", 1}, {"content", "你好"}, {"media_url", ""}}), true},
        {"other type", sending,
         at("2026-12-01T08:00:00", {{"sender_id", 1}, {"content", "你好"}, {"message_type", "image"}}), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Rows::isMatchingOptimistic(c.listed, c.server), c.matches) << c.what;
}

// This device's unsent rows keep the order they were sent in whatever their
// clocks say: below the messages the server placed, but above the sender's
// own placed messages that were sent after them.
TEST(CommunityChatRowsTest, UnsentRowsKeepTheOrderTheyWereSentIn)
{
    // The number ending client_msg_id gives the sending order. It must be compared as a number: as
    // text, "500" would sort after "1000" and u0 would land below u1.
    const auto own = [](const char *id, const char *sentMicros, const char *time, const char *status) {
        QJsonObject row =
            at(time, {{"id", id}, {"sender_id", 1}, {"client_msg_id", QStringLiteral("community_1_") + sentMicros}});
        // An empty status leaves the key out altogether, which is how a row placed by the server
        // looks.
        if (*status)
            row.insert("status", status);
        return row;
    };
    // The device's clock is ahead of the server's: its unsent rows carry later times than newer server rows.
    QList<QJsonObject> rows{
        own("u1", "1000", "2026-12-01T08:10:00Z", "sending"),
        at("2026-12-01T08:01:00Z", {{"id", "p1"}, {"sender_id", 2}}),
        own("s2", "3000", "2026-12-01T08:02:00Z", ""), // sent after u1, placed by the server
        own("u0", "500", "2026-12-01T08:11:00Z", "failed"),
        at("2026-12-01T08:03:00Z", {{"id", "p2"}, {"sender_id", 2}}),
        own("u3", "4000", "2026-12-01T07:00:00Z", "sending"), // the device's clock behind: still below
    };
    Rows::sortByTime(rows);
    QStringList ids;
    for (const QJsonObject &row : rows)
        ids << row.value("id").toString();
    // Placed rows go by time: p1 08:01, s2 08:02, p2 08:03. u0 (500) and u1 (1000) were sent
    // before s2 (3000), so they go directly above it despite times of 08:11 and 08:10. u3 (4000)
    // follows every placed row of its sender, so it ends up last despite 07:00.
    EXPECT_EQ(ids, (QStringList{"p1", "u0", "u1", "s2", "p2", "u3"}));
}

TEST(CommunityChatRowsTest, MergeKeepsOnlyUnsentRowsThePageDoesNotHoldAndSortsByTime)
{
    const QList<QJsonObject> current{
        at("2026-12-01T08:00:00Z", {{"id", 1}}), // older server row: dropped
        at("2026-12-01T08:05:00Z", {{"id", 2000000000001LL}, {"status", "failed"}, {"client_msg_id", "a"}}),
        at("2026-12-01T08:06:00Z", {{"id", 2000000000002LL}, {"status", "sending"}, {"client_msg_id", "b"}}),
        at("2026-12-01T08:07:00Z", {{"id", 2000000000003LL}, {"status", "failed"}, {"client_msg_id", "c"}}),
    };
    // Row b is dropped because id 7 carries its client id, and row c because the page holds the
    // same id, though without a client id. Only a survives.
    const QList<QJsonObject> server{
        at("2026-12-01T08:06:30Z", {{"id", 7}, {"client_msg_id", "b"}}),
        at("2026-12-01T08:01:00Z", {{"id", 2000000000003LL}}), QJsonObject{{"id", 5}}, // no time: first
    };
    QStringList ids;
    for (const QJsonObject &r : Rows::mergeServerMessages(current, server))
        ids << r.value("id").toVariant().toString();
    // Row a is stamped 08:05, before row 7 at 08:06:30, so plain time order would put it third;
    // being unsent moves it to the end.
    EXPECT_EQ(ids, (QStringList{"5", "2000000000003", "7", "2000000000001"})) << "the unsent row below the placed ones";

    // The newest page also keeps rows newer than its own newest: live rows that came while it loaded.
    const QList<QJsonObject> newest{at("2026-12-01T08:30:00Z", {{"id", 2}}), at("2026-12-01T09:00:00Z", {{"id", 8}})};
    const QList<QJsonObject> listed{at("2026-12-01T08:00:00Z", {{"id", 1}}), at("2026-12-01T09:00:00Z", {{"id", 9}}),
                                    at("2026-12-01T09:01:00Z", {{"id", 8}}), at("2026-12-01T09:02:00Z", {{"id", 10}})};
    const auto mergedIds = [&](bool keepNewer) {
        QStringList merged;
        for (const QJsonObject &r : Rows::mergeServerMessages(listed, newest, keepNewer))
            merged << r.value("id").toVariant().toString();
        return merged;
    };
    // The page's newest time is 09:00. Row 10 at 09:02 is later and stays, row 9 at exactly 09:00
    // is not, and row 1 at 08:00 is older. Row 8 appears once although the listed copy has a later
    // time.
    EXPECT_EQ(mergedIds(true), (QStringList{"2", "8", "10"})) << "9 is not newer than the page, 8 is in it";
    EXPECT_EQ(mergedIds(false), (QStringList{"2", "8"})) << "a jump's window keeps only unsent rows";
}

TEST(CommunityChatRowsTest, QuotePreviewsCutLongTextAndNameMedia)
{
    const QString thirty(30, QChar(u'帖'));
    const QString fifty(50, QChar(u'字'));
    struct Case {
        QJsonObject row;
        QString preview;
    };
    // Limits are inclusive: 30 characters of a post or 50 of plain text stay whole, and one more
    // is cut back to the limit with "..." added. A blank post shows just its label, while plain
    // text keeps its outer spaces. A row without a type is treated as text.
    const Case cases[] = {
        {{{"message_type", "image"}, {"content", "https://x/a.jpg"}}, "[图片]"},
        {{{"message_type", "video"}}, "[视频]"},
        {{{"message_type", "post"}, {"content", "  "}}, "[帖子]"},
        {{{"message_type", "post"}, {"content", thirty}}, "[帖子] " + thirty},
        {{{"message_type", "post"}, {"content", thirty + "尾"}}, "[帖子] " + thirty + "..."},
        {{{"content", fifty}}, fifty},
        {{{"content", fifty + "尾"}}, fifty + "..."},
        {{{"content", " 留白 "}}, " 留白 "},
        {{}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Rows::quotePreviewOf(c.row), c.preview);
}

TEST(CommunityChatRowsTest, UploadAndSendAnswersAreReadInEveryShape)
{
    struct Case {
        QJsonValue data;
        std::optional<QString> url;
    };
    // Keys are tried in the order url, file_url, media_url, and an empty value passes to the next
    // one. An object under "data" is searched too, but a plain text there is not taken as an
    // address.
    const Case cases[] = {
        {QJsonValue("https://cdn/a.jpg"), "https://cdn/a.jpg"},
        {QJsonObject{{"url", "u"}, {"file_url", "f"}, {"media_url", "m"}}, "u"},
        {QJsonObject{{"url", ""}, {"file_url", "f"}}, "f"},
        {QJsonObject{{"media_url", "m"}}, "m"},
        {QJsonObject{{"data", QJsonObject{{"file_url", "inner"}}}}, "inner"},
        {QJsonObject{{"data", "not a map"}}, std::nullopt},
        {QJsonValue(""), std::nullopt},
        {QJsonValue(3), std::nullopt},
    };
    // QJsonDocument holds just arrays and objects, so for the text and number cases the failure
    // message shows no data.
    for (const Case &c : cases)
        EXPECT_EQ(Rows::extractUploadUrl(c.data), c.url)
            << QJsonDocument::fromVariant(c.data.toVariant()).toJson().toStdString();

    const QJsonObject message{{"id", 9}, {"content", "嗨"}};
    EXPECT_EQ(Rows::extractMessageMap(QJsonObject{{"message", message}}), message);
    EXPECT_EQ(Rows::extractMessageMap(message), message);
    // An array is refused even when its single element is a valid message.
    EXPECT_EQ(Rows::extractMessageMap(QJsonArray{message}), std::nullopt);
}

TEST(CommunityChatRowsTest, MemberListsComeBareOrUnderOneOfThreeKeys)
{
    const QJsonArray two{QJsonObject{{"user_id", 1}}, QJsonObject{{"user_id", 2}}};
    EXPECT_EQ(Rows::memberItems(two).size(), 2);
    EXPECT_EQ(Rows::memberItems(QJsonObject{{"members", two}}).size(), 2);
    EXPECT_EQ(Rows::memberItems(QJsonObject{{"items", two}}).size(), 2);
    EXPECT_EQ(Rows::memberItems(QJsonObject{{"data", two}}).size(), 2);
    // The first key present decides: "members" holding a text gives an empty list, with no fall
    // back to the valid "items".
    EXPECT_EQ(Rows::memberItems(QJsonObject{{"members", "x"}, {"items", two}}).size(), 0);
    EXPECT_EQ(Rows::memberItems(QJsonValue("x")).size(), 0);
}

} // namespace
