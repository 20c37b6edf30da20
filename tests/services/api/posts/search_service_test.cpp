/*
 * Tests the requests the search service sends, its refusal of global searches that are too short,
 * and its reading of history answers. The fixture installs the post routes before each test, and
 * the tests then count and inspect the requests the backend recorded. historyEntries is static and
 * is tested on JSON values alone, without a request.
 */
#include "services/api/posts/search_service.h"

#include "support/api_service_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/post_routes.h"

#include <QJsonDocument>

using testing_support::await;

namespace {

class SearchServiceTest : public ApiServiceTest {
protected:
    void SetUp() override
    {
        ApiServiceTest::SetUp();
        installPostRoutes(backend);
    }
};

TEST_F(SearchServiceTest, EveryOperationSendsItsRequest)
{
    SearchService &search = SearchService::instance();
    // The first case passes " ab " and expects q to keep both outer spaces. It also gives page 2,
    // while users and topics rely on the default page 1.
    expectCalls({
        {"global, outer spaces kept",
         [&] { return search.globalSearch(QStringLiteral(" ab "), 2); },
         {"GET", "/search/global", {{"q", " ab "}, {"page", "2"}, {"per_page", "10"}}, std::nullopt},
         Repeat::Shared,
         answerHolds("posts", true)},
        {"users",
         [&] { return search.searchUsers(QStringLiteral("neo")); },
         {"GET", "/search/users", {{"q", "neo"}, {"page", "1"}}, std::nullopt},
         Repeat::Shared,
         answerHolds("users", true)},
        {"topics",
         [&] { return search.searchTopics(QStringLiteral("漫展")); },
         {"GET", "/search/topics", {{"q", "漫展"}, {"page", "1"}}, std::nullopt},
         Repeat::Shared,
         answerHolds("topics", true)},
        {"suggest",
         [&] { return search.suggestUsers(QStringLiteral("ne")); },
         {"GET", "/search/suggest/users", {{"prefix", "ne"}, {"limit", "3"}}, std::nullopt},
         Repeat::Shared,
         answerHolds("")},
        {"history",
         [&] { return search.getHistory(); },
         {"GET", "/search/history", {{"limit", "20"}}, std::nullopt},
         Repeat::Shared,
         answerHolds("history", true)},
        {"save",
         [&] { return search.saveHistory(QStringLiteral("漫展")); },
         {"POST", "/search/history", {}, QJsonObject{{"query", "漫展"}, {"type", "global"}}},
         Repeat::SentAgain,
         answerHolds("message")},
        {"clear",
         [&] { return search.clearHistory(); },
         {"DELETE", "/search/history", {}, std::nullopt},
         Repeat::SentAgain,
         answerHolds("message")},
    });
}

TEST_F(SearchServiceTest, ShortGlobalSearchesAreRefusedWithoutARequest)
{
    SearchService &search = SearchService::instance();
    // Length is judged after trimming: " a " holds three characters but only one that counts, and
    // a tab with a newline holds none. A single Chinese character is still too short.
    for (const QString text : {"", "a", " a ", "\t\n", "字"}) {
        SCOPED_TRACE(text.toStdString());
        const RawApiResponse refused = await(search.globalSearch(text));
        EXPECT_FALSE(refused.success);
        EXPECT_FALSE(refused.data.has_value());
        EXPECT_EQ(refused.message, "搜索关键词至少需要2个字符");
        EXPECT_EQ(refused.statusCode, 422);
        EXPECT_EQ(refused.retryable, false);
        EXPECT_FALSE(refused.code.has_value());
    }
    // Checked once after the loop, so it covers the five refusals together: their answer is made
    // locally.
    EXPECT_TRUE(backend.requests().isEmpty());

    // Two characters are exactly enough, so this call passes and proves that the empty request
    // list above was not due to a backend that records nothing.
    EXPECT_TRUE(await(search.globalSearch(QStringLiteral("漫展"))).success);
    EXPECT_EQ(backend.requests().size(), 1);
}

// Query texts reach the server exactly as typed: Chinese, "+", "&", "#",
// "=" and "%" included (a "+" must not turn into a space on the way).
TEST_F(SearchServiceTest, SearchTextsReachTheServerIntact)
{
    SearchService &search = SearchService::instance();
    const QStringList texts = {"漫展", "C++", "a&b=c", "#同人", "100% 返图", "a+b c", "  两边  "};
    for (const QString &text : texts) {
        // Start the count afresh for this text, or the size check below would see 2 at the second
        // text.
        backend.clearRequests();
        EXPECT_TRUE(await(search.globalSearch(text)).success) << text.toStdString();
        await(search.suggestUsers(text));
        ASSERT_EQ(backend.requestsTo("GET", "/search/global").size(), 1) << text.toStdString();
        EXPECT_EQ(backend.requestsTo("GET", "/search/global").first().queryValue("q"), text);
        EXPECT_EQ(backend.requestsTo("GET", "/search/suggest/users").first().queryValue("prefix"), text);
    }
}

TEST_F(SearchServiceTest, HistoryAnswersOfEveryShapeGiveTheirEntries)
{
    // Strings stay as they are, an object gives its query, an object without one gives its compact
    // JSON, and numbers and booleans become text: five elements in, five entries out.
    const QJsonArray mixed{"漫展", QJsonObject{{"query", "手办"}}, QJsonObject{{"type", "global"}}, 5, true};
    const QStringList mixedEntries = {"漫展", "手办", R"({"type":"global"})", "5", "true"};
    // The list may be the answer itself or sit under history or items, and history wins when both
    // exist. Other shapes give an empty list, and duplicates are kept.
    const std::vector<std::pair<QJsonValue, QStringList>> cases = {
        {mixed, mixedEntries},
        {QJsonObject{{"history", mixed}}, mixedEntries},
        {QJsonObject{{"items", QJsonArray{"a", "b"}}}, {"a", "b"}},
        {QJsonObject{{"history", QJsonArray{"h"}}, {"items", QJsonArray{"i"}}}, {"h"}},
        {QJsonObject{{"other", QJsonArray{"x"}}}, {}},
        {QJsonObject{{"history", "not a list"}}, {}},
        {QJsonValue(QStringLiteral("text")), {}},
        {QJsonArray{"同一个", "同一个"}, {"同一个", "同一个"}},
    };
    for (const auto &[data, entries] : cases)
        EXPECT_EQ(SearchService::historyEntries(data), entries)
            << QJsonDocument(QJsonArray{data}).toJson().toStdString();
}

} // namespace
