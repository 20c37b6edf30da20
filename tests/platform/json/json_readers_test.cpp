/*
 * Pins down, mostly in tables, how the JSON helpers convert values. Literals are decoded by Qt
 * first, so the readers see the same value types as they would in a parsed answer. The lenient
 * readers turn what they cannot use into a default or into nothing, while the strict ones throw a
 * JsonTypeError that names the field. The remaining tests cover number kinds, conversion between
 * text and numbers, and an object that is written out in insertion order.
 */
#include "platform/json/json_errors.h"
#include "platform/json/json_number.h"
#include "platform/json/json_text.h"
#include "platform/json/lenient_json.h"
#include "platform/json/ordered_json_object.h"
#include "platform/json/strict_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Decodes one JSON literal the way a server answer is decoded.
QJsonValue decode(const char *literal)
{
    // A document's top level is expected to be an array or object, so a bare literal such as 5 is
    // wrapped as [5] and taken out again. A malformed literal fails the check below and yields an
    // undefined value.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + literal + "]");
    EXPECT_TRUE(document.isArray()) << literal;
    return document.array().at(0);
}

TEST(JsonNumberKind, ReportsTheKindOfTheDecodedValue)
{
    // The edges are those of a signed 64-bit integer: -9223372036854775808 is the smallest and
    // still fits, while 9223372036854775808 is one above the largest and becomes floating. 1e300
    // is a whole number too, but far out of range. Digits inside a string do not count as a
    // number.
    const struct {
        const char *literal;
        JsonNumberKind kind;
    } cases[] = {
        {"5", JsonNumberKind::Integer},
        {"-9223372036854775808", JsonNumberKind::Integer},
        // Qt decodes integral literals as integers whatever their spelling.
        {"5.0", JsonNumberKind::Integer},
        {"5e0", JsonNumberKind::Integer},
        {"5.5", JsonNumberKind::Floating},
        {"1e300", JsonNumberKind::Floating},
        {"9223372036854775808", JsonNumberKind::Floating},
        {"\"5\"", JsonNumberKind::NotANumber},
        {"true", JsonNumberKind::NotANumber},
        {"null", JsonNumberKind::NotANumber},
    };
    for (const auto &c : cases)
        EXPECT_EQ(jsonNumberKind(decode(c.literal)), c.kind) << c.literal;
}

TEST(JsonText, TextFormOfEveryType)
{
    // Strings come out bare, without quotes or trimming, while arrays and objects come out as
    // compact JSON. Exponents gain a sign, so 1e300 reads "1e+300".
    const struct {
        const char *literal;
        const char *text;
    } cases[] = {
        {"null", "null"},
        {"true", "true"},
        {"false", "false"},
        {"42", "42"},
        {"-7", "-7"},
        {"7.5", "7.5"},
        {"1e300", "1e+300"},
        {"\"  x \"", "  x "},
        {"[1,\"a\"]", "[1,\"a\"]"},
        {"{\"k\":null}", "{\"k\":null}"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(jsonTextForm(decode(c.literal)), QString::fromUtf8(c.text)) << c.literal;
    // Decoding a literal cannot produce an undefined value, so it is built directly; it shares the
    // text of null.
    EXPECT_EQ(jsonTextForm(QJsonValue(QJsonValue::Undefined)), QStringLiteral("null"));
}

TEST(JsonText, ParsesIntegerTexts)
{
    // White space around the number is dropped, and one sign and a hexadecimal prefix in either
    // case are accepted, so "-0x10" gives -16. The whole text must be used up: "12abc" gives
    // nothing rather than 12. Fractions and exponents are refused even when the value is whole, as
    // in "5.0". 0x8000000000000000 is 2^63, one too many. Full-width digits are refused.
    const struct {
        const char *text;
        std::optional<qint64> value;
    } cases[] = {
        {"7", 7},
        {" 7 ", 7},
        {"\t+7\n", 7},
        {"-7", -7},
        {"0x10", 16},
        {"0X1f", 31},
        {"-0x10", -16},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"0x8000000000000000", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"x", std::nullopt},
        {"0x", std::nullopt},
        {"+", std::nullopt},
        {"- 7", std::nullopt},
        {"7.5", std::nullopt},
        {"5.0", std::nullopt},
        {"1e3", std::nullopt},
        {"12abc", std::nullopt},
        {"0xfg", std::nullopt},
        {"１２", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseIntegerText(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(JsonText, ParsesOnlyFiniteRealTexts)
{
    EXPECT_EQ(parseRealText(QStringLiteral(" 0.5 ")), 0.5);
    EXPECT_EQ(parseRealText(QStringLiteral("-2e3")), -2000.0);
    EXPECT_EQ(parseRealText(QStringLiteral("abc")), std::nullopt);
    // Qt's own text-to-double conversion accepts "nan" and "inf", so these two need an explicit
    // refusal.
    EXPECT_EQ(parseRealText(QStringLiteral("nan")), std::nullopt);
    EXPECT_EQ(parseRealText(QStringLiteral("inf")), std::nullopt);
    EXPECT_EQ(parseRealText(QString()), std::nullopt);
}

TEST(LenientJson, IntegerReaders)
{
    const struct {
        const char *literal;
        // Never fails: whatever cannot be read as an integer, null included, becomes 0.
        qint64 toInt;
        // Keeps "unreadable" apart from a real 0 by returning nothing.
        std::optional<qint64> optional;
        // Returns nothing only for null or an absent key; an unreadable value such as "x" still
        // becomes 0.
        std::optional<qint64> unlessNull;
        // The only column in which a fraction is usable. It is cut towards zero, so -3.9 gives -3
        // and not -4, and a number beyond the integer range gives 0.
        qint64 truncating;
    } cases[] = {
        {"7", 7, 7, 7, 7},
        {"\"7\"", 7, 7, 7, 7},
        {"\" 7 \"", 7, 7, 7, 7},
        {"\"0x10\"", 16, 16, 16, 16},
        {"null", 0, std::nullopt, std::nullopt, 0},
        {"\"x\"", 0, std::nullopt, 0, 0},
        {"7.5", 0, std::nullopt, 0, 7},
        {"-3.9", 0, std::nullopt, 0, -3},
        {"1e300", 0, std::nullopt, 0, 0},
        {"true", 0, std::nullopt, 0, 0},
        {"[1]", 0, std::nullopt, 0, 0},
        {"{\"a\":1}", 0, std::nullopt, 0, 0},
    };
    for (const auto &c : cases) {
        const QJsonValue value = decode(c.literal);
        EXPECT_EQ(LenientJson::toInt(value), c.toInt) << c.literal;
        EXPECT_EQ(LenientJson::toOptionalInt(value), c.optional) << c.literal;
        EXPECT_EQ(LenientJson::toIntUnlessNull(value), c.unlessNull) << c.literal;
        EXPECT_EQ(LenientJson::toIntTruncating(value), c.truncating) << c.literal;
    }
    // Looking up a key that does not exist gives an undefined value rather than null; the readers
    // below must treat both alike.
    const QJsonValue absent = QJsonObject().value(QStringLiteral("missing"));
    EXPECT_EQ(LenientJson::toInt(absent), 0);
    EXPECT_EQ(LenientJson::toOptionalInt(absent), std::nullopt);
    EXPECT_EQ(LenientJson::toIntUnlessNull(absent), std::nullopt);
}

TEST(LenientJson, BooleanReaders)
{
    // The two readers differ widely. The optional one takes any non-zero number as true, even 0.5,
    // and reads the words true and false or the digits 1 and 0 from text, ignoring case and outer
    // spaces; other text gives nothing. isTrue accepts the JSON literal true alone, so 1 and
    // "TRUE" are not enough.
    const struct {
        const char *literal;
        std::optional<bool> optional;
        bool isTrue;
    } cases[] = {
        {"true", true, true},
        {"false", false, false},
        {"1", true, false},
        {"0", false, false},
        {"0.5", true, false},
        {"\"TRUE\"", true, false},
        {"\" 1 \"", true, false},
        {"\"False\"", false, false},
        {"\"0\"", false, false},
        {"\"yes\"", std::nullopt, false},
        {"null", std::nullopt, false},
        {"[]", std::nullopt, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LenientJson::toOptionalBool(decode(c.literal)), c.optional) << c.literal;
        EXPECT_EQ(LenientJson::isTrue(decode(c.literal)), c.isTrue) << c.literal;
    }
}

TEST(LenientJson, RealTextAndListReaders)
{
    EXPECT_EQ(LenientJson::toOptionalReal(decode("0.5")), 0.5);
    EXPECT_EQ(LenientJson::toOptionalReal(decode("\"0.5\"")), 0.5);
    EXPECT_EQ(LenientJson::toOptionalReal(decode("\"abc\"")), std::nullopt);
    EXPECT_EQ(LenientJson::toOptionalReal(decode("null")), std::nullopt);

    EXPECT_EQ(LenientJson::toOptionalText(decode("12")), QStringLiteral("12"));
    EXPECT_EQ(LenientJson::toOptionalText(decode("null")), std::nullopt);

    // With the flag set, only the empty string is dropped: the single space stays, null becomes
    // the text "null" and 1 becomes "1", leaving four of five. Without it all five stay.
    const QJsonValue list = decode(R"(["a", "", " ", null, 1])");
    EXPECT_EQ(LenientJson::toTextList(list, true),
              (QStringList{QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("null"), QStringLiteral("1")}));
    EXPECT_EQ(LenientJson::toTextList(list, false).size(), 5);
    // A lone string is not treated as a list of one; anything but an array gives an empty list
    // here.
    EXPECT_TRUE(LenientJson::toTextList(decode("\"a\""), true).isEmpty());

    const QJsonObject object = QJsonDocument::fromJson(R"({"a": null, "b": 0, "c": 1})").object();
    // Keys are tried in the order given. "a" is null and is passed over, while 0 under "b" counts
    // as a value. An absent key is skipped in the same way, and if nothing is found the result is
    // null, not undefined.
    EXPECT_EQ(LenientJson::firstNonNull(object, {QLatin1String("a"), QLatin1String("b")}), QJsonValue(0));
    EXPECT_EQ(LenientJson::firstNonNull(object, {QLatin1String("x"), QLatin1String("c")}), QJsonValue(1));
    EXPECT_TRUE(LenientJson::firstNonNull(object, {QLatin1String("a"), QLatin1String("x")}).isNull());
}

TEST(StrictJson, AcceptsItsTypeOrNullAndNamesTheFieldOtherwise)
{
    const QString field = QStringLiteral("username");
    EXPECT_EQ(StrictJson::optionalText(decode("\"x\""), field), QStringLiteral("x"));
    EXPECT_EQ(StrictJson::optionalText(decode("null"), field), std::nullopt);
    EXPECT_EQ(StrictJson::optionalText(QJsonValue(QJsonValue::Undefined), field), std::nullopt);
    EXPECT_EQ(StrictJson::optionalBool(decode("false"), field), false);
    EXPECT_EQ(StrictJson::optionalInt(decode("12"), field), 12);
    EXPECT_TRUE(StrictJson::optionalObject(decode("{}"), field).has_value());
    EXPECT_TRUE(StrictJson::optionalArray(decode("[]"), field).has_value());

    // Caught by hand because EXPECT_THROW would not check the message, which has to name the
    // field, the expected type and the type found.
    try {
        StrictJson::optionalText(decode("5"), field);
        ADD_FAILURE() << "a number under a text field must be refused";
    } catch (const JsonTypeError &error) {
        EXPECT_EQ(QString::fromStdString(error.what()),
                  QStringLiteral("\"username\" must be text or null, got integer"));
    }
    // No conversion takes place here: 1 and "true", which the lenient reader takes as true, are
    // both refused.
    EXPECT_THROW(StrictJson::optionalBool(decode("1"), field), JsonTypeError);
    EXPECT_THROW(StrictJson::optionalBool(decode("\"true\""), field), JsonTypeError);
    EXPECT_THROW(StrictJson::optionalInt(decode("5.5"), field), JsonTypeError);
    EXPECT_THROW(StrictJson::optionalInt(decode("\"5\""), field), JsonTypeError);
    EXPECT_THROW(StrictJson::optionalObject(decode("[]"), field), JsonTypeError);
    EXPECT_THROW(StrictJson::optionalArray(decode("{}"), field), JsonTypeError);

    EXPECT_EQ(StrictJson::requiredInt(decode("-3"), field), -3);
    // The required reader differs from the optional one in this: null and an absent value are
    // errors as well.
    EXPECT_THROW(StrictJson::requiredInt(decode("null"), field), JsonTypeError);
    EXPECT_THROW(StrictJson::requiredInt(QJsonValue(QJsonValue::Undefined), field), JsonTypeError);
    EXPECT_THROW(StrictJson::requiredInt(decode("\"3\""), field), JsonTypeError);
}

TEST(OrderedJsonObject, KeepsInsertionOrderAndReplacesInPlace)
{
    OrderedJsonObject inner;
    // insert() returns the object itself, so calls can be chained. "z" goes in before "a" because
    // a QJsonObject would sort the keys and hide a lost order.
    inner.insert(QStringLiteral("z"), 1).insert(QStringLiteral("a"), QJsonValue());
    OrderedJsonObject outer;
    outer.insert(QStringLiteral("_v"), 1)
        .insert(QStringLiteral("_t"), qint64(1714557600123))
        .insert(QStringLiteral("d"), QStringLiteral("old"))
        .insert(QStringLiteral("q\"uote"), QStringLiteral("卡沃\n"))
        .insert(QStringLiteral("inner"), inner)
        .insert(QStringLiteral("list"), QJsonArray{1, true})
        .insert(QStringLiteral("d"), 2.5);

    const QByteArray text = outer.toCompactJson();
    // The second insert of "d" replaces "old" with 2.5 but keeps the third place. Quotes and line
    // feeds are escaped, in keys as well as values, while non-ASCII text is written as it is.
    EXPECT_EQ(
        text,
        QByteArray(
            R"({"_v":1,"_t":1714557600123,"d":2.5,"q\"uote":"卡沃\n","inner":{"z":1,"a":null},"list":[1,true]})"));
    // Seven inserts, with "d" used twice, leave six members.
    EXPECT_EQ(outer.size(), 6);
    EXPECT_TRUE(outer.contains(QStringLiteral("inner")));

    // The text stays valid JSON with the same content.
    const QJsonObject reread = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(reread.value(QStringLiteral("q\"uote")).toString(), QStringLiteral("卡沃\n"));
    EXPECT_EQ(reread.value(QStringLiteral("inner")).toObject().value(QStringLiteral("z")).toInt(), 1);
    EXPECT_EQ(OrderedJsonObject().toCompactJson(), QByteArray("{}"));
}

} // namespace
