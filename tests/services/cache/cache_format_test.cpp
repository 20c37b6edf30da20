/*
 * Fixes the stored forms of the cache: the text of the keys, the envelope wrapped around each
 * value, and the manifest that lists key patterns with their versions. Keys and envelopes are
 * compared as exact text, because data already on disk can be found and read only while these
 * forms stay the same.
 */
#include "services/cache/cache_envelope.h"
#include "services/cache/cache_keys.h"
#include "services/cache/cache_manifest.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {

TEST(CacheKeys, BuildsKeysWithIdsInDecimal)
{
    const struct {
        QString built;
        QString expected;
    } cases[] = {
        {CacheKeys::msgRecent(12), "msg:12:recent"},
        {CacheKeys::msgRecentByUser(12, "7"), "msg:7:12:recent"},
        {CacheKeys::msgRecentByUser(12, "%1"), "msg:%1:12:recent"},
        {CacheKeys::msgWarmup(12), "msg:12:1"},
        {CacheKeys::communityChatRecent(3), "community:3:chat:recent"},
        {CacheKeys::communityChatConversation(3), "community:3:conversation"},
        {CacheKeys::feedTrackPosts("following"), "feed:following:posts"},
        {CacheKeys::userPosts("42"), "user:42:posts"},
        {CacheKeys::userLiked(42), "user:42:liked:1"},
        {CacheKeys::userLikeCount(42), "user:42:likes"},
        {CacheKeys::userProfile(42), "user:42:profile"},
        {CacheKeys::postDetail(9000000000), "post:9000000000:detail"},
        {CacheKeys::comicDetail(77), "comic:77:detail"},
        {CacheKeys::comicEvents(QStringLiteral("全部")), "comic:events"},
        {CacheKeys::comicEvents(QString()), "comic:events"},
        {CacheKeys::comicEvents(QStringLiteral("南宁")), "comic:events:南宁"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.built, c.expected);
}

// The envelope's own keys come in the order _v, _t, d, which is not alphabetical, while the keys
// of the value are sorted: {"b", "a"} is written with "a" first. An undefined value is refused,
// because JSON has no form for it; null is allowed.
TEST(CacheEnvelope, EncodesCompactTextWithKeysInFixedOrder)
{
    ManualClock clock(1'700'000'000'123);
    EXPECT_EQ(CacheEnvelope::encode(QJsonArray{1, 2}, clock), R"({"_v":1,"_t":1700000000123,"d":[1,2]})");
    EXPECT_EQ(CacheEnvelope::encode(QJsonObject{{"b", "文"}, {"a", QJsonValue()}}, clock),
              R"({"_v":1,"_t":1700000000123,"d":{"a":null,"b":"文"}})");
    EXPECT_THROW(CacheEnvelope::encode(QJsonValue(QJsonValue::Undefined), clock), CacheEnvelopeError);
}

TEST(CacheEnvelope, DecodesValueAndVersion)
{
    const struct {
        const char *text;
        std::optional<QJsonValue> value;
        qint64 version;
    } cases[] = {
        {"[1,2]", std::nullopt, 0},
        {"not json", std::nullopt, 0},
        {"5", std::nullopt, 0},
        {R"({"d":5})", QJsonValue(5), 1},
        {R"({"_v":"2","d":5})", QJsonValue(5), 1},
        {R"({"_v":1.5,"d":5})", QJsonValue(5), 1},
        {R"({"_v":2,"d":5})", QJsonValue(5), 2},
        {R"({"_v":1})", QJsonValue(), 1},
        {R"({"_v":1,"_t":5,"d":{"x":[true]}})", QJsonObject{{"x", QJsonArray{true}}}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = CacheEnvelope::decode(QString::fromUtf8(c.text));
        // Has to stop the test on a mismatch, since the code below dereferences both optionals.
        ASSERT_EQ(decoded.has_value(), c.value.has_value());
        if (decoded) {
            EXPECT_EQ(decoded->value, *c.value);
            EXPECT_EQ(decoded->version, c.version);
        }
    }
}

TEST(CacheEnvelope, RoundTripsEveryKindOfValue)
{
    // Null is among the values: it must come back as a decoded null and not as a failed decode.
    const QJsonValue values[] = {QJsonValue(), true, 3, 2.5, "文字", QJsonArray{1, "a"}, QJsonObject{{"k", 1}}};
    for (const QJsonValue &value : values) {
        const auto decoded = CacheEnvelope::decode(CacheEnvelope::encode(value));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->value, value);
        EXPECT_EQ(decoded->version, 1);
    }
}

TEST(CacheManifest, HoldsTheFixedCatalogue)
{
    const QList<CacheEntry> &entries = CacheManifest::entries();
    // The count and the two ends guard the list's content and order; an added entry means this
    // number has to change too.
    ASSERT_EQ(entries.size(), 21);
    EXPECT_EQ(entries.first().keyPattern, "conv:full:list");
    EXPECT_EQ(entries.last().keyPattern, "comic:{eventId}:detail");
    // Holds for each entry: the domain is the one derived from its pattern, and an entry is a
    // template exactly when the pattern contains a brace.
    for (const CacheEntry &entry : entries) {
        EXPECT_EQ(entry.version, 1);
        EXPECT_EQ(entry.domain, CacheManifest::domainOf(entry.keyPattern));
        EXPECT_EQ(entry.isTemplate, entry.keyPattern.contains('{'));
    }
}

TEST(CacheManifest, ResolvesKeysByExactMatchThenDomain)
{
    // Turns a missing entry into visible text, so hits and misses are compared in the same way.
    const auto patternOf = [](const std::optional<CacheEntry> &entry) {
        return entry ? entry->keyPattern : QStringLiteral("<none>");
    };
    EXPECT_EQ(patternOf(CacheManifest::byKey("notif:list:1")), "notif:list:1");
    EXPECT_EQ(patternOf(CacheManifest::byKey("conv:full:list")), "conv:full:list");
    EXPECT_EQ(patternOf(CacheManifest::byKey("user:3:profile")), "<none>");
    // Even the exact text of a template pattern is not found by key; only entries without
    // placeholders are.
    EXPECT_EQ(patternOf(CacheManifest::byKey("msg:{convId}:1")), "<none>");

    // The domain decides, not the shape of the key: "msg:5:recent" gets the entry
    // "msg:{convId}:1", and "comic:77:detail" gets "comic:events" although the catalogue also
    // holds "comic:{eventId}:detail".
    EXPECT_EQ(patternOf(CacheManifest::byDomainMatch("user:3:profile")), "user:{userId}:profile");
    EXPECT_EQ(patternOf(CacheManifest::byDomainMatch("msg:5:recent")), "msg:{convId}:1");
    EXPECT_EQ(patternOf(CacheManifest::byDomainMatch("comic:77:detail")), "comic:events");
    EXPECT_EQ(patternOf(CacheManifest::byDomainMatch("friend:list")), "<none>");
    EXPECT_EQ(patternOf(CacheManifest::byDomainMatch("friends:requests:sent")), "<none>");

    // A key that matches no entry still has a version to compare with, namely 1.
    EXPECT_EQ(CacheManifest::expectedVersion("friend:list"), 1);
}

} // namespace
