/*
 * Drives ComicService against a fake backend and checks both directions: the request each call
 * sends and the answer it hands back. Tables of cases hold lambdas that call the service, and a
 * loop runs each one under SCOPED_TRACE so that a failure names its case. Success, server errors
 * and undecodable data are tested separately, because the service reports them through the same
 * response fields in different combinations. Answers whose data types differ are first reduced to
 * RawApiResponse, so one loop can compare them. The routes must be installed on the backend before
 * the service is called.
 */
#include "services/api/api_response_reader.h"
#include "services/api/comic/comic_service.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/comic_routes.h"

#include <gtest/gtest.h>

#include <functional>

using testing_support::await;

namespace {

// The fixture supplies the running backend and the token. Each test gets its own service object,
// so nothing set on one carries over to the next test.
class ComicServiceTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the comic routes are added to a backend the fixture has
        // already prepared.
        ApiBackendFixture::SetUp();
        installComicRoutes(backend);
    }

    ComicService comic;
};

// One row of the request table. An empty query or body means that nothing besides the token, or no
// JSON fields, may be sent, since both are compared for equality.
struct RequestCase {
    const char *name;
    std::function<void(ComicService &)> call;
    QByteArray method;
    QString path;
    QStringList query; // "key=value" besides the token, in the server's order
    QJsonObject body;
};

// Turns the query into "key=value" strings that compare directly with RequestCase::query. The
// token is left out here because the loop checks it separately against the fixture's value.
QStringList queryWithoutToken(const RecordedRequest &request)
{
    QStringList out;
    for (const auto &[key, value] : request.query) {
        if (key != QLatin1String("access_token"))
            out << key + QLatin1Char('=') + value;
    }
    // Sorting makes the comparison independent of the order in which parameters were sent.
    // Expected lists must therefore be written in sorted order, such as city, page, size.
    out.sort();
    return out;
}

TEST_F(ComicServiceTest, EachOperationSendsItsRequest)
{
    // The event rows pin how the city is handled: "全部" and an empty city both leave the city
    // parameter out, while "南宁" is sent. Rows that pass no page expect page=1, and the default
    // sizes differ: 10 for the followed and own lists, 20 for comments, 50 for replies.
    const RequestCase cases[] =
        {
            {"all cities",
             [](ComicService &s) {
        await(s.getEvents(20, QStringLiteral("全部")));
             },
             "GET",
             "/comic/events",
             {"page=1", "size=20"},
             {}},
            {"no city",
             [](ComicService &s) { await(s.getEvents(15, {}, 3)); },
             "GET",
             "/comic/events",
             {"page=3", "size=15"},
             {}},
            {"one city",
             [](ComicService &s) { await(s.getEvents(20, QStringLiteral("南宁"), 2)); },
             "GET",
             "/comic/events",
             {"city=南宁", "page=2", "size=20"},
             {}},
            {"followed",
             [](ComicService &s) { await(s.getMyFollowed()); },
             "GET",
             "/comic/my-followed",
             {"page=1", "size=10"},
             {}},
            {"mine",
             [](ComicService &s) { await(s.getMyEvents(4)); },
             "GET",
             "/comic/my-events",
             {"page=4", "size=10"},
             {}},
            {"detail", [](ComicService &s) { await(s.getEventDetail(7)); }, "GET", "/comic/events/7", {}, {}},
            {"cities", [](ComicService &s) { await(s.getCities()); }, "GET", "/comic/cities", {}, {}},
            {"follow", [](ComicService &s) { await(s.toggleFollow(7)); }, "POST", "/comic/events/7/follow", {}, {}},
            {"comments",
             [](ComicService &s) { await(s.getEventComments(7, 2)); },
             "GET",
             "/comic/events/7/comments",
             {"page=2", "size=20"},
             {}},
            {"replies",
             [](ComicService &s) { await(s.getCommentReplies(31)); },
             "GET",
             "/comic/events/comments/31/replies",
             {"page=1", "size=50"},
             {}},
            {"comment",
             [](ComicService &s) {
        // With both ids absent the body must be the content alone. The comparison is exact, so a
        // parent_id sent as null would fail this row.
        await(s.postEventComment(7, "好耶", std::nullopt, std::nullopt));
             },
             "POST",
             "/comic/events/7/comments",
             {},
             {{"content", "好耶"}}},
                      {"reply",
                       [](ComicService &s) {
        // The argument order is parent comment, then user: 31 must arrive as parent_id and 5 as
        // reply_to_user_id.
        await(s.postEventComment(7, "同去", 31, 5));
                       },
                       "POST",
                       "/comic/events/7/comments",
                       {},
                       {{"content", "同去"}, {"parent_id", 31}, {"reply_to_user_id", 5}}},
        {"delete", [](ComicService &s) { await(s.deleteComment(31)); }, "DELETE", "/comic/events/comments/31", {}, {}},
        {"like", [](ComicService &s) { await(s.likeComment(31)); }, "POST", "/comic/events/comments/31/like", {}, {}},
        {"submit",
         [](ComicService &s) {
        await(s.submitEvent({{"name", "新漫展"}, {"cityId", 1}}));
         },
         "POST",
         "/comic/events",
         {},
         {{"name", "新漫展"}, {"cityId", 1}}},
        {"update",
         [](ComicService &s) {
        // Only the changed field is sent; the event id 7 travels in the path and not in the body.
        await(s.updateEventData(7, {{"venue", "体育馆"}}));
         },
         "PUT",
         "/comic/events/7",
         {},
         {{"venue", "体育馆"}}},
        };
    for (const RequestCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Dropping the earlier requests lets the next check count this call alone.
        backend.clearRequests();
        c.call(comic);
        // Exactly one request proves that nothing was sent twice. ASSERT also stops the test
        // before first() would read an empty list.
        ASSERT_EQ(backend.requests().size(), 1);
        const RecordedRequest &sent = backend.requests().first();
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.path, c.path);
        EXPECT_EQ(sent.queryValue("access_token"), token);
        EXPECT_EQ(queryWithoutToken(sent), c.query);
        EXPECT_EQ(sent.json(), c.body);
    }
}

TEST_F(ComicServiceTest, ReadsComeBackAsRecords)
{
    const ApiResponse<ComicEventsPage> events = await(comic.getEvents(10));
    // A failed answer may hold no data, so the test stops here before dereferencing it.
    ASSERT_TRUE(events.success);
    EXPECT_EQ(events.retryable, false);
    // A successful answer carries no status code, unlike the failures below, which keep theirs
    // even when it is 200.
    EXPECT_FALSE(events.statusCode.has_value());
    ASSERT_EQ(events.data->records.size(), 2);
    EXPECT_EQ(events.data->records[1].name, "桂林同人展");
    EXPECT_FALSE(events.data->records[0].intro.has_value()); // the list reader leaves it out

    const ApiResponse<ComicEvent> detail = await(comic.getEventDetail(7));
    ASSERT_TRUE(detail.success);
    EXPECT_EQ(detail.data->intro, "一年一度的动漫节");

    const ApiResponse<QList<ComicCity>> cities = await(comic.getCities());
    ASSERT_TRUE(cities.success);
    ASSERT_EQ(cities.data->size(), 2);
    EXPECT_EQ(cities.data->at(1).name, "桂林");

    // This reply replaces the installed one so that the exact object is known. toggleFollow hands
    // the server's fields on unchanged, without a record type.
    backend.route("POST", "/comic/events/7/follow",
                  FakeReply::json(QJsonObject{{"followed", true}, {"followCount", 13}}));
    const ApiResponse<QJsonObject> followed = await(comic.toggleFollow(7));
    ASSERT_TRUE(followed.success);
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_EQ(followed.data, (QJsonObject{{"followed", true}, {"followCount", 13}}));
}

// One failing reply with the message and status the caller must see. The call returns a
// RawApiResponse, so operations with different data types fit in one table.
struct FailureCase {
    const char *name;
    FakeReply reply;
    std::function<RawApiResponse(ComicService &)> call; // the outcome without its data
    QString message;
    std::optional<int> status;
};

template<typename T>
RawApiResponse withoutData(const ApiResponse<T> &answer)
{
    // The values are matched by position, so this order must follow the members of RawApiResponse.
    // The data is dropped on purpose; the outcome fields are copied as they are.
    return RawApiResponse{answer.success,    std::nullopt, answer.message,
                          answer.statusCode, answer.code,  answer.retryable};
}

TEST_F(ComicServiceTest, FailuresCarryTheServersMessageOrTheFallback)
{
    // Builds the server's error body, with code, message and retryable nested under "detail".
    const auto detail = [](const char *message) {
        return QJsonObject{{"detail", QJsonObject{{"code", "X"}, {"message", message}, {"retryable", false}}}};
    };
    // An empty 200 reply is still a failure for calls that need data, and yields the fallback text
    // with status 200. For a like, a message containing "EXCEPTION" is replaced by "操作失败", while
    // "评论已删除" reaches the caller. Event comments do no such replacing, so the same technical text
    // comes through.
    const FailureCase cases[] = {
        {"detail without data", FakeReply::empty(200),
         [](ComicService &s) { return withoutData(await(s.getEventDetail(7))); }, "获取漫展详情失败", 200},
        {"follow without data", FakeReply::empty(200),
         [](ComicService &s) { return withoutData(await(s.toggleFollow(7))); }, "操作失败", 200},
        {"technical like failure", FakeReply::json(detail("Internal EXCEPTION in handler"), 500),
         [](ComicService &s) { return await(s.likeComment(7)); }, "操作失败", 500},
        {"ordinary like failure", FakeReply::json(detail("评论已删除"), 404),
         [](ComicService &s) { return await(s.likeComment(7)); }, "评论已删除", 404},
        {"refused list", FakeReply::json(detail("城市不存在"), 400),
         [](ComicService &s) { return withoutData(await(s.getEvents(10, "北京"))); }, "城市不存在", 400},
        {"comments pass through untouched", FakeReply::json(detail("Internal EXCEPTION in handler"), 500),
         [](ComicService &s) { return await(s.getEventComments(7, 1)); }, "Internal EXCEPTION in handler", 500},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The table mixes reads and writes, so the reply is set for both methods. The wildcard has
        // to win over the routes from SetUp, and each pass replaces the reply of the previous one.
        backend.route("GET", "*", c.reply);
        backend.route("POST", "*", c.reply);
        const RawApiResponse outcome = c.call(comic);
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.statusCode, c.status);
    }
}

TEST_F(ComicServiceTest, DataOfTheWrongKindIsAnUnsuccessfulAnswer)
{
    // These replies are valid JSON with status 200 but the wrong shape. One bad entry fails the
    // whole city list even though the first entry is a map, and the id "7" is not converted from
    // text to a number.
    const struct {
        const char *name;
        QString path;
        FakeReply reply;
        std::function<RawApiResponse(ComicService &)> call;
        QString fallback;
    } cases[] = {
        {"a city that is not a map", "/comic/cities",
         FakeReply::json(QJsonArray{QJsonObject{{"id", 1}}, QStringLiteral("南宁")}),
         [](ComicService &s) { return withoutData(await(s.getCities())); }, "获取城市列表失败"},
        {"a page that is a list", "/comic/events", FakeReply::json(QJsonArray{}),
         [](ComicService &s) { return withoutData(await(s.getEvents(10))); }, "获取漫展列表失败"},
        {"an event id as text", "/comic/events/7", FakeReply::json(QJsonObject{{"id", "7"}}),
         [](ComicService &s) { return withoutData(await(s.getEventDetail(7))); }, "获取漫展详情失败"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.route("GET", c.path, c.reply);
        const RawApiResponse outcome = c.call(comic);
        EXPECT_FALSE(outcome.success);
        // The code separates a decoding failure from a server refusal, as the status stays 200 and
        // the message is the operation's own fallback.
        EXPECT_EQ(outcome.code, ApiResponseReader::decodeFailedCode);
        EXPECT_EQ(outcome.message, c.fallback);
        EXPECT_EQ(outcome.statusCode, 200);
    }
}

} // namespace
