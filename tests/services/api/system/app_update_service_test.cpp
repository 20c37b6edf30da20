/*
 * Drives the update check against a fake backend that records each request. A test sets the answer
 * for GET /app/version, awaits check() and then looks at the recorded request, the parsed answer
 * or the exception that came out. Routing the same path again replaces the earlier answer, so one
 * test can walk through several. Time comes from the fixture's manual clock, which lets the
 * timeout test cross eight seconds without waiting for them.
 */
#include "platform/async/task_helpers.h"
#include "platform/json/json_errors.h"
#include "services/api/system/app_update_check_exception.h"
#include "services/api/system/app_update_service.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/app_version_routes.h"
#include "support/fake_backend/wait_until.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::await;

namespace {

class AppUpdateServiceTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the next two lines use what it prepares: the backend
        // and the client behind ApiClient::instance().
        ApiBackendFixture::SetUp();
        installAppVersionRoutes(backend);
        // Version 2.3.4 and build 57 are the values the first test expects to find again in the
        // query string.
        service.emplace(ApiClient::instance(), AppRuntimeInfo{QStringLiteral("2.3.4"), 57}, clock);
    }

    std::optional<AppUpdateService> service; // made after the client is pointed at the backend
};

TEST_F(AppUpdateServiceTest, ReportsTheRunningBuildAndReadsTheAnswer)
{
    const AppUpdateInfo info = await(service->check());

    ASSERT_EQ(backend.requests().size(), 1);
    const RecordedRequest &sent = backend.requests().first();
    EXPECT_EQ(sent.path, "/app/version");
    EXPECT_EQ(sent.queryValue("platform"), "windows");
    EXPECT_EQ(sent.queryValue("channel"), "stable");
    EXPECT_EQ(sent.queryValue("current_version"), "2.3.4");
    EXPECT_EQ(sent.queryValue("current_build_number"), "57");
    EXPECT_EQ(sent.queryValue("access_token"), token);
    EXPECT_EQ(info.platform, "windows");
    EXPECT_EQ(info.latestBuildNumber, 57);
    EXPECT_FALSE(info.updateAvailable);

    // This answer has no platform field, so the check below also shows that a reply may leave it
    // out.
    backend.route(
        "GET", "/app/version",
        FakeReply::json(QJsonObject{{"update_available", true}, {"force_update", true}, {"latest_build_number", 60}}));
    const AppUpdateInfo forced = await(service->check());
    EXPECT_TRUE(forced.forceUpdate);
    EXPECT_EQ(forced.latestBuildNumber, 60);
    EXPECT_EQ(backend.requests().size(), 2); // every check asks again
}

// Awaits a check and turns its outcome into text, so that one comparison covers both the exception
// type and its message. E has to be caught before std::exception, or the general handler would
// take it too. Another standard exception comes back with the prefix "unexpected: ", and a check
// that succeeds gives "no failure", so a failed comparison prints what really happened.
template<typename E>
QString failureOf(QCoro::Task<AppUpdateInfo> task)
{
    try {
        await(std::move(task));
    } catch (const E &error) {
        return QString::fromUtf8(error.what());
    } catch (const std::exception &other) {
        return QStringLiteral("unexpected: ") + QString::fromUtf8(other.what());
    }
    return QStringLiteral("no failure");
}

TEST_F(AppUpdateServiceTest, EveryFailureIsAnError)
{
    // With a 503, the message inside "detail" becomes the text of the exception.
    const QJsonObject maintenance{{"detail", QJsonObject{{"code", "MAINT"}, {"message", "服务维护中"}}}};
    backend.route("GET", "/app/version", FakeReply::json(maintenance, 503));
    EXPECT_EQ(failureOf<AppUpdateCheckException>(service->check()), "服务维护中");

    backend.route("GET", "/app/version", FakeReply::empty(200));
    EXPECT_EQ(failureOf<JsonFormatError>(service->check()), "Update response data is missing");

    // The string "true" is not converted: the field must be a JSON boolean.
    backend.route("GET", "/app/version", FakeReply::json(QJsonObject{{"update_available", "true"}}));
    EXPECT_EQ(failureOf<JsonFormatError>(service->check()), "update_available must be a boolean");

    backend.route("GET", "/app/version", FakeReply::json(QJsonArray{true}));
    EXPECT_FALSE(failureOf<ApiDataTypeError>(service->check()).startsWith("unexpected"));

    // Without a server message the exception falls back to its own fixed text.
    EXPECT_STREQ(AppUpdateCheckException(std::nullopt).what(), "Unable to check for updates");
}

TEST_F(AppUpdateServiceTest, ALateServerTimesOutAfterEightSeconds)
{
    backend.route("GET", "/app/version", FakeReply::json(QJsonObject{{"update_available", false}}).held());
    auto check = testing_support::start(service->check());
    // The clock may move only once the server holds the request; before that, the check might not
    // have started waiting.
    ASSERT_TRUE(testing_support::waitUntil([this] { return backend.heldCount() == 1; }));

    clock.advance(7999ms);
    // Lets pending events run, so that a timeout firing too early would show up in the next line.
    // 7999 ms is still inside the limit and 1 ms more makes exactly 8000.
    QCoreApplication::processEvents();
    EXPECT_FALSE(check->done);
    clock.advance(1ms);
    ASSERT_TRUE(testing_support::waitDone(check));
    EXPECT_THROW(check->result(), TimeoutException);

    // The request itself ran on; let its own limit end it before the clock goes away.
    clock.advance(30s);
    ASSERT_TRUE(testing_support::waitUntil([this] { return logged("[ApiClient] request failed path="); }));
    // The late end of the request must not replace the result the check already has.
    EXPECT_THROW(check->result(), TimeoutException);
}

} // namespace
