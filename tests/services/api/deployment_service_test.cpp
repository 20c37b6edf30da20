/*
 * Tests DeploymentService against a fake backend with a clock that the test moves by hand. Results
 * are awaited as typed records, while refusals surface as exceptions, which failureStatus turns
 * into a number that can be compared. The tests cover what is refused before sending, how ids and
 * bodies are encoded, and how running requests end. Held replies keep a request open until the
 * clock or dispose() ends it.
 */
#include "services/api/deployment_service.h"

#include "platform/async/clock.h"
#include "platform/json/json_errors.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/wait_until.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::start;
using testing_support::waitDone;
using testing_support::waitUntil;

namespace {

// Gives the status of the DeploymentFailure that the call throws, or -1 if the failure has none.
// Any other exception type passes through.
std::optional<int> failureStatus(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DeploymentFailure &failure) {
        return failure.statusCode().value_or(-1);
    }
    // ADD_FAILURE records the failure without leaving the function, so a value can still be
    // returned; nullopt equals none of the expected numbers.
    ADD_FAILURE() << "no DeploymentFailure";
    return std::nullopt;
}

// The backend and clock belong to the fixture and so outlive the services, which are locals of the
// test bodies and hold a pointer to the clock.
class DeploymentServiceTest : public ::testing::Test {
protected:
    DeploymentServiceTest()
    {
        backend.start();
        backend.route("GET", "/admin/deployments/capabilities",
                      FakeReply::json(QJsonObject{{"enabled", true}, {"can_deploy", true}, {"can_configure", false}}));
    }

    DeploymentService service(std::optional<QString> token = QStringLiteral("tok-SECRET"))
    {
        // The two extra slashes check that the base URL is trimmed: it must still become one
        // "/admin/deployments" path. The provider keeps its own copy of the token.
        return DeploymentService([token] { return token; }, backend.baseUrl() + "//", &clock);
    }

    FakeBackend backend;
    ManualClock clock;
};

TEST_F(DeploymentServiceTest, SendsTheTokenAsABearerHeaderAndNeverWithoutOne)
{
    DeploymentService signedIn = service();
    EXPECT_EQ(signedIn.baseUrl(), backend.baseUrl() + "/admin/deployments");
    const DeploymentCapabilities rights = await(signedIn.capabilities());
    EXPECT_TRUE(rights.canDeploy);
    ASSERT_EQ(backend.requests().size(), 1);
    const RecordedRequest &sent = backend.requests().first();
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok-SECRET");
    // The token goes in the header only and must not appear in the URL as well.
    EXPECT_FALSE(sent.hasQuery("access_token"));

    // A missing and an empty token count the same. The 401 comes from the client itself, as the
    // request count below stays at 1.
    for (const std::optional<QString> &token : {std::optional<QString>(), std::optional<QString>(QString())}) {
        DeploymentService anonymous = service(token);
        EXPECT_EQ(failureStatus([&] { await(anonymous.capabilities()); }), 401);
    }
    // After dispose() a new call fails with 401 even though the token is still available.
    signedIn.dispose();
    EXPECT_EQ(failureStatus([&] { await(signedIn.capabilities()); }), 401);
    EXPECT_EQ(backend.requests().size(), 1) << "nothing left the client";

    // Plain http is accepted for the local backend but refused for another host. No server
    // answered, hence -1 and not a status.
    DeploymentService remotePlain([] { return QStringLiteral("tok"); },
                                  QStringLiteral("http://deploy.example.test/api"));
    EXPECT_EQ(failureStatus([&] { await(remotePlain.capabilities()); }), -1) << "plain http to another machine";
}

TEST_F(DeploymentServiceTest, EncodesAJobIdAsOneSegmentAndSendsBodies)
{
    // The slash must become %2F, or "a/b c" would be read as two path segments. The next line
    // lists the punctuation that stays as it is.
    EXPECT_EQ(DeploymentService::encodeSegment("a/b c"), "a%2Fb%20c");
    EXPECT_EQ(DeploymentService::encodeSegment("x-_.!~*'()y"), "x-_.!~*'()y");
    backend.route("GET", "/admin/deployments/*", FakeReply::json(QJsonObject{{"id", "a/b c"}}));
    DeploymentService console = service();
    EXPECT_EQ(await(console.job("a/b c")).id, "a/b c");
    // The request reaches the job (the server shows the path decoded).
    EXPECT_EQ(backend.requests().last().path, "/admin/deployments/a/b c");

    backend.route("POST", "/admin/deployments", FakeReply::json(QJsonObject{{"id", "j9"}, {"status", "queued"}}));
    // The key is the second member here but is sent as idempotency_key, with "deploy" as the
    // operation.
    const DeploymentJob created = await(console.create({"art-1", "key-1", "deploy", "上线"}));
    EXPECT_EQ(created.status, "queued");
    const QJsonObject body = backend.requestsTo("POST", "/admin/deployments").first().json();
    EXPECT_EQ(
        body,
        QJsonObject(
            {{"artifact_id", "art-1"}, {"operation", "deploy"}, {"reason", "上线"}, {"idempotency_key", "key-1"}}));

    backend.route("PATCH", "/admin/deployments/settings",
                  FakeReply::json(QJsonObject{{"operator_ids", QJsonArray{3, 5}}}));
    const DeploymentSettings saved = await(console.patchSettings({true, 1, 2, 3, {3, 5}, "调整"}));
    EXPECT_EQ(saved.operatorIds, QList<qint64>({3, 5}));
    EXPECT_EQ(backend.requestsTo("PATCH", "/admin/deployments/settings").first().json().value("operator_ids"),
              QJsonArray({3, 5}));
}

TEST_F(DeploymentServiceTest, RefusalsRedirectsTimeOutsAndUnreadableAnswersFail)
{
    DeploymentService console = service();
    backend.route("GET", "/admin/deployments/active", FakeReply::text("", 302));
    EXPECT_EQ(failureStatus([&] { await(console.active()); }), 302) << "a redirect is not followed";
    backend.route("GET", "/admin/deployments/active", FakeReply::json(QJsonObject{}, 409));
    EXPECT_EQ(failureStatus([&] { await(console.active()); }), 409);
    backend.route("GET", "/admin/deployments/active", FakeReply::json(QJsonArray{}));
    // A list where an object is expected raises JsonTypeError, not DeploymentFailure, so
    // failureStatus cannot be used here.
    EXPECT_THROW(await(console.active()), JsonTypeError);

    backend.route("GET", "/admin/deployments/active", FakeReply::json(QJsonObject{}).held());
    auto waiting = start(console.active());
    // The request must have reached the server before the clock moves; otherwise the time could
    // pass before the request is waiting.
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    // One second past the 30 second limit, without any real waiting.
    clock.advance(std::chrono::seconds(31));
    ASSERT_TRUE(waitDone(waiting));
    EXPECT_EQ(failureStatus([&] { waiting->result(); }), -1) << "no answer within 30 seconds";
    // Releasing the first reply lets the next wait for a held count of 1 refer to the second
    // request.
    backend.releaseHeld();

    backend.route("GET", "/admin/deployments/active", FakeReply::json(QJsonObject{}).held());
    auto ended = start(console.active());
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    // Disposing ends a request already under way with -1, whereas a call made afterwards gets 401.
    console.dispose();
    ASSERT_TRUE(waitDone(ended));
    EXPECT_EQ(failureStatus([&] { ended->result(); }), -1) << "a running request ends without a status";
    backend.releaseHeld();
}

} // namespace
