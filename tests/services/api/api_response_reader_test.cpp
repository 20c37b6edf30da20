/*
 * Pins how ApiResponseReader turns a raw answer into one record, a list or a page, with ComicCity
 * as the sample model. The tables send each answer through read(), which calls the reader for the
 * wanted shape and flattens the typed result into an Outcome, so that one comparison covers data,
 * paging and error fields alike. The remaining tests look at the log line written when decoding
 * fails and at the throwing functions recordFrom and recordsFrom, which leave the error to their
 * caller.
 */
#include "services/api/api_response_reader.h"

#include "models/comic_city.h"
#include "platform/json/json_errors.h"
#include "platform/log/log.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Appears in an expected Outcome wherever the reader has no presentable text of its own to give.
const QString kFallback = QStringLiteral("加载失败");

enum class Shape { record, list, page };

// What a caller sees of any of the three shapes, flattened for comparison.
struct Outcome {
    // The initialisers let a row leave out trailing fields: the "success with null data" row stops
    // at status 200 and thereby expects retryable to be unset.
    bool success = false;
    QList<qint64> ids{};
    bool hasMore = false;
    std::optional<qint64> total{};
    std::optional<QString> message{};
    std::optional<QString> code{};
    std::optional<int> status{};
    std::optional<bool> retryable{};

    // Compares every field, so a row also fails when the ids are right but a status, code or
    // paging value has slipped.
    bool operator==(const Outcome &) const = default;
};

// Copies just the fields that the three response types share. Ids, hasMore and total stay at their
// empty values until read() fills them from the data.
template<typename T>
Outcome outcomeOf(const ApiResponse<T> &answer)
{
    return Outcome{answer.success, {}, false, {}, answer.message, answer.code, answer.statusCode, answer.retryable};
}

// Runs the reader for one shape. The keys name where a list may sit inside a map; a record has no
// use for them, so they are ignored there.
Outcome read(Shape shape, const RawApiResponse &answer, const QStringList &keys)
{
    switch (shape) {
    case Shape::record: {
        const ApiResponse<ComicCity> city = ApiResponseReader::record<ComicCity>(answer, kFallback);
        Outcome out = outcomeOf(city);
        if (city.data)
            out.ids = {city.data->id};
        return out;
    }
    case Shape::list: {
        const ApiResponse<QList<ComicCity>> cities = ApiResponseReader::list<ComicCity>(answer, kFallback, keys);
        Outcome out = outcomeOf(cities);
        // A failed answer has no data, so the loop runs over an empty list and ids stays empty,
        // which is what the failure rows expect.
        for (const ComicCity &city : cities.data.value_or(QList<ComicCity>()))
            out.ids << city.id;
        return out;
    }
    case Shape::page: {
        const ApiResponse<ApiPage<ComicCity>> page = ApiResponseReader::page<ComicCity>(answer, kFallback, keys);
        Outcome out = outcomeOf(page);
        if (page.data) {
            for (const ComicCity &city : page.data->items)
                out.ids << city.id;
            out.hasMore = page.data->hasMore;
            out.total = page.data->total;
        }
        return out;
    }
    }
    // Needed because an enum variable can hold a value outside the three names, and the function
    // must still return something.
    return {};
}

// Builds the successful answer as the client would hand it over: status 200, with message, code
// and retryable unset.
RawApiResponse ok(QJsonValue data)
{
    return RawApiResponse{true, std::move(data), std::nullopt, 200, std::nullopt, std::nullopt};
}

// The name follows the id, so city(1) is called "城市1"; the last test relies on that.
QJsonObject city(qint64 id)
{
    return QJsonObject{{"id", id}, {"name", QStringLiteral("城市%1").arg(id)}};
}

// The outcome of a successful read. Status is expected to be unset although ok() put 200 into the
// answer, and retryable to be false although ok() left it unset: the reader does not pass these
// two through on success.
Outcome records(QList<qint64> ids, bool hasMore = false, std::optional<qint64> total = std::nullopt)
{
    return Outcome{true, std::move(ids), hasMore, total, std::nullopt, std::nullopt, std::nullopt, false};
}

// An answer whose data could not be read: the fallback, the stable code, the answer's status.
Outcome undecodable()
{
    return Outcome{false, {}, false, {}, kFallback, ApiResponseReader::decodeFailedCode, 200, false};
}

struct ShapeCase {
    const char *name;
    Shape shape;
    RawApiResponse answer;
    QStringList keys;
    Outcome expected;
};

TEST(ApiResponseReader, AnswerShapes)
{
    const QJsonArray two{city(1), city(2)};
    // A list is taken from the first key that holds something: with users null, items [1, 2] and
    // other [9], users is skipped, items is read and other is never reached, giving 1 and 2. A map
    // with none of the keys is an empty list, but without keys a map is unreadable. One bad item
    // spoils the whole answer, so [city(1), 2] yields no partial list. For pages, has_more counts
    // only as a real true, while a total of "40" is still read as 40.
    const ShapeCase cases[] = {
        {"record", Shape::record, ok(city(7)), {}, records({7})},
        {"record from a list", Shape::record, ok(two), {}, undecodable()},
        {"record whose reader throws", Shape::record, ok(QJsonObject{{"id", "7"}}), {}, undecodable()},
        {"record from text", Shape::record, ok(QStringLiteral("{\"id\":7}")), {}, undecodable()},

        {"plain list", Shape::list, ok(two), {}, records({1, 2})},
        {"empty list", Shape::list, ok(QJsonArray()), {}, records({})},
        {"list under the first key present",
         Shape::list,
         ok(QJsonObject{{"users", QJsonValue::Null}, {"items", two}, {"other", QJsonArray{city(9)}}}),
         {"users", "items", "other"},
         records({1, 2})},
        {"map without any key", Shape::list, ok(QJsonObject{{"total", 3}}), {"items"}, records({})},
        {"plain list beside keys", Shape::list, ok(two), {"items"}, records({1, 2})},
        {"map where a plain list is wanted", Shape::list, ok(QJsonObject{{"items", two}}), {}, undecodable()},
        {"key holding a map", Shape::list, ok(QJsonObject{{"items", city(1)}}), {"items"}, undecodable()},
        {"item that is not a map", Shape::list, ok(QJsonArray{city(1), 2}), {}, undecodable()},
        {"item whose reader throws", Shape::list, ok(QJsonArray{city(1), QJsonObject{{"id", 1.5}}}), {}, undecodable()},

        {"page with has-more and total",
         Shape::page,
         ok(QJsonObject{{"comments", two}, {"has_more", true}, {"total", 12}}),
         {"comments", "replies"},
         records({1, 2}, true, 12)},
        {"page under its second key",
         Shape::page,
         ok(QJsonObject{{"replies", two}, {"has_more", false}}),
         {"comments", "replies"},
         records({1, 2})},
        {"has-more only when exactly true, total as text",
         Shape::page,
         ok(QJsonObject{{"items", two}, {"has_more", "true"}, {"total", "40"}}),
         {"items"},
         records({1, 2}, false, 40)},
        {"page as a plain list", Shape::page, ok(two), {"items"}, records({1, 2})},
        {"page of a scalar", Shape::page, ok(5), {"items"}, undecodable()},
    };
    for (const ShapeCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.shape, c.answer, c.keys), c.expected);
    }
}

TEST(ApiResponseReader, FailedOrEmptyAnswersKeepTheirFieldsWithTheCallersText)
{
    // A server message is kept if it is presentable, otherwise the fallback or the known code's
    // text takes its place; status, code and retryable pass through unchanged. A success without
    // data, or with null, is turned into a failure but gets no decoding code.
    const struct {
        const char *name;
        RawApiResponse answer;
        Outcome expected;
    } cases[] = {
        {"server message kept",
         RawApiResponse{false, std::nullopt, QStringLiteral("城市不存在"), 404, "NOT_FOUND", false},
         Outcome{false, {}, false, {}, QStringLiteral("城市不存在"), QStringLiteral("NOT_FOUND"), 404, false}},
        {"technical message replaced",
         RawApiResponse{false, std::nullopt, QStringLiteral("Internal Exception"), 500, std::nullopt, true},
         Outcome{false, {}, false, {}, kFallback, std::nullopt, 500, true}},
        {"known code's own text", RawApiResponse{false, std::nullopt, std::nullopt, 403, "ACCOUNT_DISABLED", false},
         Outcome{false, {}, false, {}, QStringLiteral("账号已停用"), QStringLiteral("ACCOUNT_DISABLED"), 403, false}},
        {"success without data", RawApiResponse{true, std::nullopt, std::nullopt, 204, std::nullopt, std::nullopt},
         Outcome{false, {}, false, {}, kFallback, std::nullopt, 204, std::nullopt}},
        {"success with null data", ok(QJsonValue::Null), Outcome{false, {}, false, {}, kFallback, std::nullopt, 200}},
        // Failed answers often carry an error body as data: it is never read as records.
        {"failure with a record body", RawApiResponse{false, city(1), std::nullopt, 400, std::nullopt, false},
         Outcome{false, {}, false, {}, kFallback, std::nullopt, 400, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // These rules don't depend on the shape, so each row must give the same Outcome for all
        // three.
        for (const Shape shape : {Shape::record, Shape::list, Shape::page})
            EXPECT_EQ(read(shape, c.answer, {"items"}), c.expected) << int(shape);
    }
}

TEST(ApiResponseReader, DecodingFailureIsLoggedWithItsCause)
{
    QStringList lines;
    // The sink writes into a local list by reference, so it must not outlive this test.
    const LogSink previous = setLogSink([&lines](const QString &line) { lines << line; });
    ApiResponseReader::record<ComicCity>(ok(QJsonObject{{"id", "7"}}), kFallback);
    // The old sink goes back before the assertions, because a failing ASSERT_EQ would leave the
    // test with the sink still pointing at the dead list.
    setLogSink(previous);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("[ApiResponseReader] answer not readable (errorType=JsonTypeError)"))
        << lines[0].toStdString();
    // The line must name the offending field as well as the error type, or the log wouldn't tell
    // which part of the answer was wrong.
    EXPECT_TRUE(lines[0].contains("\"id\"")) << lines[0].toStdString();
}

TEST(ApiResponseReader, ThrowingStepsLeaveTheErrorToTheCaller)
{
    EXPECT_EQ(ApiResponseReader::recordFrom<ComicCity>(city(3)).id, 3);
    // Two kinds of error are kept apart: data of the wrong shape gives ApiDataTypeError, while a
    // map whose field has the wrong type gives the JsonTypeError of the model's reader.
    EXPECT_THROW(ApiResponseReader::recordFrom<ComicCity>(QJsonArray()), ApiDataTypeError);
    EXPECT_THROW(ApiResponseReader::recordsFrom<ComicCity>(QJsonArray{QJsonObject{{"id", true}}}), JsonTypeError);
    // A reader passed in replaces the model's own, so recordsFrom can also build a type such as
    // QString that has no JSON reader.
    const auto named = [](const QJsonObject &json) { return json.value("name").toString(); };
    EXPECT_EQ(ApiResponseReader::recordsFrom<QString>(QJsonObject{{"list", QJsonArray{city(1)}}}, {"list"}, named),
              QStringList{QStringLiteral("城市1")});
}

} // namespace
