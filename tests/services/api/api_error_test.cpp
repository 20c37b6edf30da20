/*
 * Checks how a failed call becomes a message, a code and a retry flag, and what part of that a
 * user gets to read. Raw bodies, transport texts and statuses go through
 * ApiClient::parseErrorResponse, and the resulting message and code go through apiFailureMessage,
 * which swaps technical or moderation wording for the caller's fallback. The later tests join both
 * stages: one feeds HttpException values to ApiClient::_handleError, the other signs in through
 * AuthService against a closed local port. That last test changes the shared ApiClient, so it has
 * to reset it before it ends.
 */
#include "platform/http/http_exception.h"
#include "services/api/api_client.h"
#include "services/api/api_failure_message.h"
#include "services/api/auth/auth_service.h"
#include "support/await_task.h"

#include <QJsonDocument>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// Turns a table literal into the decoded body that parseErrorResponse takes. A null pointer means
// that no body arrived, which is different from a body that isn't JSON: that one becomes a string
// value.
std::optional<QJsonValue> body(const char *json)
{
    if (!json)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (document.isNull())
        return QJsonValue(QString::fromUtf8(json)); // what the HTTP layer makes of a non-JSON body
    // A document that isn't null holds either an array or an object, so these two branches cover
    // what is left.
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// One row: body, transport text and status go in, the other fields are expected back. A null body
// and an empty status together stand for a call that never got an answer.
struct ErrorCase {
    const char *name;
    const char *body;
    std::optional<QString> transport;
    std::optional<int> status;
    QString message;
    std::optional<QString> code;
    bool retryable;
};

TEST(ParseErrorResponse, ReadsEveryErrorShape)
{
    const std::optional<QString> noText;
    // Message order: the detail's own text comes first, then a top-level message, then the
    // transport text, then "Network error". With {"code":42,"message":null} and transport "t", the
    // detail has no text, so "t" is shown and the code becomes "42". Retry starts from the status:
    // 500, 503 or no status gives true, 4xx gives false. A boolean retryable overrides that, so
    // 409 with true is retryable, while the text "true" is ignored. The two moderation codes
    // override even the boolean.
    const ErrorCase cases[] = {
        {"detail list of objects", R"({"detail":[{"loc":["body"],"msg":"field required"}]})", "Bad response", 422,
         "field required", std::nullopt, false},
        {"detail list item without msg", R"({"detail":[{"loc":"q"}]})", noText, 422, "{loc: q}", std::nullopt, false},
        {"detail list of texts", R"({"detail":["a",1]})", noText, 400, "[a, 1]", std::nullopt, false},
        {"html body", "<html>busy</html>", "Bad response (status 503)", 503, "Bad response (status 503)", std::nullopt,
         true},
        {"time-out", nullptr, "Receiving timed out", std::nullopt, "Receiving timed out", std::nullopt, true},
        {"nothing at all", nullptr, noText, std::nullopt, "Network error", std::nullopt, true},
        {"blank transport text", nullptr, "  ", 404, "Network error", std::nullopt, false},
        {"500 with retryable false", R"({"detail":{"message":"x","retryable":false}})", noText, 500, "x", std::nullopt,
         false},
        {"retryable as text", R"({"detail":{"message":"x","retryable":"true"}})", noText, 500, "x", std::nullopt, true},
        {"4xx retryable true", R"({"detail":{"message":"x","retryable":true}})", noText, 409, "x", std::nullopt, true},
        {"content rejected", R"({"detail":{"code":"CONTENT_REJECTED","retryable":true}})", noText, 400,
         QStringLiteral("内容未通过审核"), "CONTENT_REJECTED", false},
        {"moderation unavailable", R"({"detail":{"code":"MODERATION_UNAVAILABLE","message":"   ","retryable":false}})",
         noText, 503, QStringLiteral("内容审核服务暂不可用，请稍后重试"), "MODERATION_UNAVAILABLE", true},
        {"account disabled keeps own message", R"({"detail":{"code":"ACCOUNT_DISABLED","message":" off "}})", noText,
         403, " off ", "ACCOUNT_DISABLED", false},
        {"top-level message", R"({"detail":{"code":"X"},"message":"top"})", noText, 400, "top", "X", false},
        {"numeric code", R"({"detail":{"code":42,"message":null}})", "t", 400, "t", "42", false},
        {"detail text", R"({"detail":"Not found"})", noText, 404, "Not found", std::nullopt, false},
        {"empty detail list", R"({"detail":[],"message":7})", noText, 400, "7", std::nullopt, false},
    };
    for (const ErrorCase &c : cases) {
        // Puts the row's name into a failure report, since the expectations below are the same
        // lines for each row.
        SCOPED_TRACE(c.name);
        const auto response = ApiClient::parseErrorResponse<QJsonObject>(body(c.body), c.transport, c.status);
        EXPECT_FALSE(response.success);
        EXPECT_FALSE(response.data);
        EXPECT_EQ(response.message, c.message);
        EXPECT_EQ(response.code, c.code);
        EXPECT_EQ(response.retryable, c.retryable);
        // The status is handed back as it came in, so a missing one must stay missing and not turn
        // into 0.
        EXPECT_EQ(response.statusCode, c.status);
    }
}

TEST(ApiFailureMessage, HidesTechnicalAndModerationTexts)
{
    const QString fallback = QStringLiteral("登录失败，请重试");
    struct Case {
        std::optional<QString> code;
        std::optional<QString> message;
        QString expected;
    };
    // A known code decides the text on its own, so "server words" is dropped for CONTENT_REJECTED.
    // Without a code the message is trimmed and shown unless it looks technical or speaks of
    // moderation. "Connection failed, check the address" is shown but "Connection failed: POST
    // /auth/login" is not, so the opening words alone must not decide. The lower-case and
    // upper-case rows keep the matching from depending on one spelling.
    const Case cases[] = {
        {"CONTENT_REJECTED", "server words", QStringLiteral("内容未通过审核")},
        {"MODERATION_UNAVAILABLE", std::nullopt, QStringLiteral("内容审核服务暂不可用，请稍后重试")},
        {"ACCOUNT_DISABLED", "x", QStringLiteral("账号已停用")},
        {std::nullopt, "  Email already registered  ", "Email already registered"},
        {std::nullopt, QStringLiteral("内容未通过审核"), fallback},
        {std::nullopt, QStringLiteral("命中敏感词：xx"), fallback},
        {std::nullopt, "ValueError: IntegrityException raised", fallback},
        {std::nullopt, "STACK TRACE follows", fallback},
        {std::nullopt, "regex threshold hit", fallback},
        {std::nullopt, "Network error", "Network error"},
        {std::nullopt, "Connection failed: POST /auth/login", fallback},
        {std::nullopt, "Bad response (status 502): GET https://cdn.test/...", fallback},
        {std::nullopt, "Connection failed, check the address", "Connection failed, check the address"},
        {std::nullopt, "   ", fallback},
        {std::nullopt, std::nullopt, fallback},
    };
    for (const Case &c : cases)
        EXPECT_EQ(apiFailureMessage(c.code, c.message, fallback), c.expected) << c.message.value_or("-").toStdString();

    // The overload taking a whole response must also cope with one that succeeded and carries
    // neither code nor message; it answers with the fallback.
    ApiResponse<QJsonObject> success;
    success.success = true;
    EXPECT_EQ(apiFailureMessage(success, fallback), fallback);
}

// Whatever went wrong on the way, the user reads the caller's own sentence,
// never the HTTP client's English account of it; the account stays in the
// message for the logs.
TEST(ApiFailureMessage, EveryFailureOfTheHttpClientShowsTheFallback)
{
    const QString fallback = QStringLiteral("登录失败，请重试");
    HttpRequestOptions request;
    request.method = "POST";
    request.path = QStringLiteral("/auth/login");
    // Only BadResponse gets this answer in the table below; the other kinds fail without a
    // response.
    HttpResponse htmlPage;
    htmlPage.request = request;
    htmlPage.statusCode = 503;
    htmlPage.data = QStringLiteral("<html>busy</html>");
    const struct {
        HttpErrorKind kind;
        std::optional<HttpResponse> answer;
    } cases[] = {
        {HttpErrorKind::ConnectTimeout, std::nullopt}, {HttpErrorKind::SendTimeout, std::nullopt},
        {HttpErrorKind::ReceiveTimeout, std::nullopt}, {HttpErrorKind::BadResponse, htmlPage},
        {HttpErrorKind::Cancelled, std::nullopt},      {HttpErrorKind::ConnectionError, std::nullopt},
        {HttpErrorKind::Unknown, std::nullopt},
    };
    for (const auto &c : cases) {
        const HttpException failure(c.kind, request, c.answer);
        SCOPED_TRACE(failure.description().toStdString());
        const RawApiResponse response = ApiClient::_handleError(failure);
        // The full description has to survive in the response for the logs, and the next line
        // checks that the same text is kept from the user. Both must hold together.
        EXPECT_EQ(response.message, failure.description());
        EXPECT_EQ(apiFailureMessage(response, fallback), fallback);
    }
}

TEST(ApiFailureMessage, SignInWithTheServerUnreachableShowsTheFallback)
{
    QTcpServer closed;
    // No port is given, so the system picks a free one. It must be read before close(), because a
    // server that isn't listening reports port 0.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close(); // nothing listens there any more: the connection is refused
    ApiClient::resetForTesting(QStringLiteral("http://127.0.0.1:%1/api").arg(port));

    const RawApiResponse response = testing_support::await(
        AuthService::instance().login(QStringLiteral("a@b.cn"), QStringLiteral("pw"), std::nullopt));
    // Reset before the assertions: a failing ASSERT_FALSE returns from the test at once, and a
    // reset placed after it would be skipped, leaving the shared client on the dead port.
    ApiClient::resetForTesting(QString());

    ASSERT_FALSE(response.success);
    // No HTTP answer came back, so there is no status to report.
    EXPECT_EQ(response.statusCode, std::nullopt);
    EXPECT_EQ(apiFailureMessage(response, QStringLiteral("登录失败，请重试")), QStringLiteral("登录失败，请重试"))
        << response.message.value_or("-").toStdString();
}

} // namespace
