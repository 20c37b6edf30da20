/*
 * Runs HttpClient against a fake HTTP server owned by the fixture, so what is checked is both the
 * result the caller gets and the request as the server recorded it. A typical test registers
 * routes, builds a client from the shared base options, sends a request and waits for the task to
 * end. Failures surface as HttpException, and the tests tell them apart by kind. Time limits run
 * on a clock the tests move by hand, so no test waits out a real time-out. Tests that act on a
 * running request start it first, wait until the server or the clock shows it has got far enough,
 * and only then release, cancel or time it out.
 */
#include "platform/async/clock.h"
#include "platform/http/http_cancel_token.h"
#include "platform/http/http_client.h"
#include "platform/http/http_exception.h"
#include "platform/http/url_redaction.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/wait_until.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using testing_support::await;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    // A zero from start() means there is no server. The fatal assertion in SetUp makes gtest skip
    // the test body, so no test runs against a missing backend.
    void SetUp() override { ASSERT_NE(backend.start(), 0); }

    // Call this only once SetUp has run, as the base URL comes from the started backend. The
    // options keep a plain pointer to the fixture's clock, so a client built from them must not
    // outlive the fixture; the clients here are locals of the test bodies.
    HttpBaseOptions baseOptions()
    {
        HttpBaseOptions options;
        options.baseUrl = backend.baseUrl();
        options.headers.insert("Content-Type", "application/json");
        options.clock = &clock;
        return options;
    }

    static HttpRequestOptions request(const QByteArray &method, const QString &path)
    {
        HttpRequestOptions options;
        options.method = method;
        options.path = path;
        return options;
    }

    // Waits for the task and turns the expected exception into a return value. If the request
    // succeeds, it records a non-fatal failure and returns an Unknown exception, so the caller's
    // own comparisons still run. Exceptions of other types pass through.
    static HttpException failureOf(QCoro::Task<HttpResponse> task)
    {
        try {
            await(std::move(task));
        } catch (const HttpException &failure) {
            return failure;
        }
        ADD_FAILURE() << "the request did not fail";
        return HttpException(HttpErrorKind::Unknown, {});
    }

    FakeBackend backend;
    ManualClock clock;
};

TEST_F(HttpClientTest, QueryValuesAndBaseOptionsReachTheServerIntact)
{
    backend.route("GET", "/search", FakeReply::json(QJsonObject{{"ok", true}}));
    HttpBaseOptions options = baseOptions();
    // Set on the client rather than on the request, to show that base values are merged with the
    // request's own query instead of being replaced by it.
    options.query.insert("lang", "zh");
    options.headers.insert("X-Client", "karvo");
    HttpClient client(options);

    HttpRequestOptions search = request("GET", "/search");
    // Each value breaks a different careless encoding: non-ASCII text with a space, a plus that
    // would read back as a space if left bare, and an ampersand and equals sign that would split
    // one pair into two. The number and the boolean must arrive as text.
    search.query = {{"q", QStringLiteral("卡沃 漫展")}, {"tag", "C++"}, {"pair", "a&b=c"}, {"page", 2}, {"flag", true}};
    const HttpResponse response = await(client.send(search));

    EXPECT_EQ(response.statusCode, 200);
    EXPECT_TRUE(response.data.toObject().value("ok").toBool());
    ASSERT_EQ(backend.requests().size(), 1);
    const RecordedRequest &seen = backend.requests().first();
    EXPECT_EQ(seen.path, "/search");
    EXPECT_EQ(seen.queryValue("q"), QStringLiteral("卡沃 漫展"));
    EXPECT_EQ(seen.queryValue("tag"), "C++");
    EXPECT_EQ(seen.queryValue("pair"), "a&b=c");
    EXPECT_EQ(seen.queryValue("page"), "2");
    EXPECT_EQ(seen.queryValue("flag"), "true");
    EXPECT_EQ(seen.queryValue("lang"), "zh");
    EXPECT_EQ(seen.header("X-Client"), "karvo");
    // Five parameters from the request plus "lang" from the client make six. Had "a&b=c" been
    // split at the ampersand, there would be one more.
    EXPECT_EQ(seen.query.size(), 6);
}

TEST_F(HttpClientTest, JsonBodyAndPerRequestHeaderReplaceDefaults)
{
    backend.route("POST", "/posts/", FakeReply::json(QJsonObject{{"id", 7}}, 201));
    HttpClient client(baseOptions());
    HttpRequestOptions post = request("POST", "/posts/");
    post.body = QJsonValue(QJsonObject{{"content", QStringLiteral("你好")}});
    // Spelled in lower case on purpose: it must replace the "Content-Type" default of
    // baseOptions(), so header names have to be matched without regard to case.
    post.headers.insert("content-type", "application/json; charset=utf-8");

    const HttpResponse response = await(client.send(post));

    EXPECT_EQ(response.statusCode, 201);
    EXPECT_EQ(response.data.toObject().value("id").toInt(), 7);
    const RecordedRequest &seen = backend.requests().first();
    EXPECT_EQ(seen.json().value("content").toString(), QStringLiteral("你好"));
    EXPECT_EQ(seen.header("Content-Type"), "application/json; charset=utf-8");
}

TEST_F(HttpClientTest, ErrorStatusIsAnAnswerUnlessTheRequestRefusesIt)
{
    // The body is not JSON, so this route also shows what becomes of an answer that cannot be
    // decoded: it is handed over as a plain string.
    backend.route("GET", "/missing", FakeReply::text("<html>oops</html>", 503, "text/html"));
    backend.route("POST", "/invalid", FakeReply::json(QJsonObject{{"detail", "bad"}}, 400));
    HttpClient client(baseOptions());

    const HttpResponse invalid = await(client.send(request("POST", "/invalid")));
    EXPECT_EQ(invalid.statusCode, 400) << "Qt reports 400 as a protocol error; it is still an answer";
    EXPECT_EQ(invalid.data.toObject().value("detail").toString(), "bad");

    const HttpResponse answer = await(client.send(request("GET", "/missing")));
    EXPECT_EQ(answer.statusCode, 503);
    EXPECT_EQ(answer.data.toString(), "<html>oops</html>");

    // Same route and same 503 as above; only the status check differs. The refused answer must
    // still travel with the exception, including its body, so that callers can read the server's
    // error text.
    HttpRequestOptions strict = request("GET", "/missing");
    strict.validateStatus = [](int status) { return status >= 200 && status < 300; };
    const HttpException failure = failureOf(client.send(strict));
    EXPECT_EQ(failure.kind(), HttpErrorKind::BadResponse);
    ASSERT_TRUE(failure.response());
    EXPECT_EQ(failure.statusCode(), 503);
    EXPECT_EQ(failure.response()->body, "<html>oops</html>");
}

TEST_F(HttpClientTest, RequestInterceptorAddsAQueryParameterToEveryRequest)
{
    backend.route("GET", "/a", FakeReply::json(QJsonObject{}));
    backend.route("DELETE", "/b", FakeReply::empty());
    HttpClient client(baseOptions());
    // The first callback receives the options by reference before the request goes out, so its
    // edits are what is sent. The other two callbacks are left empty, which must be allowed.
    client.addInterceptor(HttpInterceptor{[](HttpRequestOptions &r) {
        r.query.insert("access_token", "tok");
        r.extra.insert("sent_token", "tok");
                                          },
                                          {},
                                          {}});

    const HttpResponse first = await(client.send(request("GET", "/a")));
    await(client.send(request("DELETE", "/b")));

    // The response carries the options as the interceptor left them, not as the caller passed
    // them. That lets later code see which token a request was sent with.
    EXPECT_EQ(first.request.extra.value("sent_token").toString(), "tok");
    ASSERT_EQ(backend.requests().size(), 2);
    for (const RecordedRequest &seen : backend.requests())
        EXPECT_EQ(seen.queryValue("access_token"), "tok") << seen.path.toStdString();
}

TEST_F(HttpClientTest, ErrorInterceptorRetriesA401OnceWithChangedOptions)
{
    // The answer depends on the token alone: "stale" gets a 401 and "fresh" gets a 200, so the
    // call can succeed only if the retry really carries the changed query.
    backend.route("GET", "/me", [](const RecordedRequest &r) {
        return r.queryValue("access_token") == "fresh" ? FakeReply::json(QJsonObject{{"name", "ok"}})
                                                       : FakeReply::json(QJsonObject{{"detail", "expired"}}, 401);
    });
    HttpBaseOptions options = baseOptions();
    // Without this check a 401 would count as an ordinary answer and the error interceptor would
    // have nothing to handle.
    options.validateStatus = [](int status) { return status >= 200 && status < 300; };
    HttpClient client(options);
    int errorsSeen = 0;
    // The lambda is a coroutine that reaches its captures through the lambda object, and it sends
    // on the same client that runs it. Client and counter must therefore both live until the outer
    // call has ended, which the await below ensures.
    client.addInterceptor(
        HttpInterceptor{{}, {}, [&client, &errorsSeen](HttpException failure) -> QCoro::Task<HttpErrorOutcome> {
                            ++errorsSeen;
                            // The retry passes through this same interceptor, so a second 401
                            // would come back here. The "retried" mark then hands the failure on
                            // instead of sending again without end.
                            if (failure.statusCode() != 401 || failure.request().extra.contains("retried"))
                                co_return failure;
                            // Starting from the failed request's options keeps everything the
                            // caller set; page=3 must still be there on the second request.
                            HttpRequestOptions again = failure.request();
                            again.query.insert("access_token", "fresh");
                            again.extra.insert("retried", true);
                            co_return co_await client.send(again);
                        }});

    HttpRequestOptions me = request("GET", "/me");
    me.query.insert("access_token", "stale");
    me.query.insert("page", 3);
    const HttpResponse response = await(client.send(me));

    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.data.toObject().value("name").toString(), "ok");
    // One failure only: the first 401. The retry got a 200 and so did not come through the error
    // callback.
    EXPECT_EQ(errorsSeen, 1);
    ASSERT_EQ(backend.requests().size(), 2);
    EXPECT_EQ(backend.requests().at(1).queryValue("page"), "3");
}

TEST_F(HttpClientTest, TimeLimitsOnTheInjectedClockGiveTheirKinds)
{
    // A held reply stays on the server until it is released. These two never are, so only the
    // clock can end the requests.
    backend.route("GET", "/slow", FakeReply::json(QJsonObject{}).held());
    backend.route("POST", "/slow", FakeReply::json(QJsonObject{}).held());
    HttpClient client(baseOptions());

    // Nothing has come back yet: the connect limit runs.
    HttpRequestOptions connecting = request("GET", "/slow");
    connecting.connectTimeout = 15s;
    auto first = testing_support::start(client.send(connecting));
    // Nothing is waited for between start() and this step, so the test relies on the connect limit
    // already being armed when start() returns.
    clock.advance(15s);
    ASSERT_TRUE(testing_support::waitDone(first));
    try {
        // Reading the result of a finished call rethrows the exception it ended with; reaching the
        // next line means the call succeeded.
        first->result();
        ADD_FAILURE() << "expected a connect time-out";
    } catch (const HttpException &failure) {
        EXPECT_EQ(failure.kind(), HttpErrorKind::ConnectTimeout);
    }

    // Once the body is out, the receive limit runs; the held answer never comes.
    HttpRequestOptions receiving = request("POST", "/slow");
    receiving.body = QJsonValue(QJsonObject{{"k", "v"}});
    receiving.receiveTimeout = 30s;
    auto second = testing_support::start(client.send(receiving));
    // The receive limit starts only after the body has been sent. Advancing the clock earlier
    // would spend the time before the timer exists. A count of exactly one also requires that the
    // first request left no timer behind.
    ASSERT_TRUE(testing_support::waitUntil([&] { return clock.pendingTimers() == 1; }));
    // 29 s is one short of the limit, so the call must still be running; the next second makes 30
    // and must end it.
    clock.advance(29s);
    EXPECT_FALSE(second->done);
    clock.advance(1s);
    ASSERT_TRUE(testing_support::waitDone(second));
    try {
        second->result();
        ADD_FAILURE() << "expected a receive time-out";
    } catch (const HttpException &failure) {
        EXPECT_EQ(failure.kind(), HttpErrorKind::ReceiveTimeout);
        // No answer ever arrived, so there is none to attach, unlike a refused status.
        EXPECT_FALSE(failure.response());
    }
}

TEST_F(HttpClientTest, HeldAnswerArrivesWhenReleasedWithinTheLimits)
{
    backend.route("GET", "/slow", FakeReply::json(QJsonObject{{"late", true}}).held());
    HttpBaseOptions options = baseOptions();
    // Both limits are set, but the clock is never advanced, so neither can expire, and the call
    // ends only through the release.
    options.connectTimeout = 15s;
    options.receiveTimeout = 30s;
    HttpClient client(options);

    auto call = testing_support::start(client.send(request("GET", "/slow")));
    // The request must have reached the server first; a release with nothing held would leave this
    // call waiting.
    ASSERT_TRUE(testing_support::waitUntil([&] { return backend.heldCount() == 1; }));
    backend.releaseHeld();
    ASSERT_TRUE(testing_support::waitDone(call));
    EXPECT_TRUE(call->result().data.toObject().value("late").toBool());
}

TEST_F(HttpClientTest, RequestStillRunningWhenItsClientGoesEndsAsCancelled)
{
    backend.route("GET", "/slow", FakeReply::json(QJsonObject{}).held());
    // Held by pointer so that the client can be destroyed in the middle of a request.
    auto client = std::make_unique<HttpClient>(baseOptions());

    auto call = testing_support::start(client->send(request("GET", "/slow")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return backend.heldCount() == 1; }));
    // Destroying the client must finish the call rather than leave its awaiter suspended for good.
    // The outcome is read from the call afterwards, when the client no longer exists.
    client.reset();
    ASSERT_TRUE(testing_support::waitDone(call));
    try {
        call->result();
        ADD_FAILURE() << "expected the request to end with its client";
    } catch (const HttpException &failure) {
        EXPECT_EQ(failure.kind(), HttpErrorKind::Cancelled);
    }
}

TEST_F(HttpClientTest, DroppedConnectionAndCancellationGiveTheirKinds)
{
    backend.route("GET", "/drop", FakeReply::dropped());
    backend.route("GET", "/slow", FakeReply::json(QJsonObject{}).held());
    HttpClient client(baseOptions());

    EXPECT_EQ(failureOf(client.send(request("GET", "/drop"))).kind(), HttpErrorKind::ConnectionError);

    HttpRequestOptions cancellable = request("GET", "/slow");
    // The token is shared: the options passed to send() and the ones kept here point to the same
    // object, so cancelling it here reaches the running request.
    cancellable.cancelToken = std::make_shared<HttpCancelToken>();
    auto call = testing_support::start(client.send(cancellable));
    ASSERT_TRUE(testing_support::waitUntil([&] { return backend.heldCount() == 1; }));
    cancellable.cancelToken->cancel();
    ASSERT_TRUE(testing_support::waitDone(call));
    try {
        call->result();
        ADD_FAILURE() << "expected a cancellation";
    } catch (const HttpException &failure) {
        EXPECT_EQ(failure.kind(), HttpErrorKind::Cancelled);
    }

    // The options still hold the token cancelled above, so cancellation is a lasting state and not
    // a one-time signal.
    EXPECT_EQ(failureOf(client.send(cancellable)).kind(), HttpErrorKind::Cancelled)
        << "a request given an already cancelled token must not be sent";
}

TEST_F(HttpClientTest, ConnectionRefusedIsAConnectionError)
{
    HttpBaseOptions options = baseOptions();
    // Relies on nothing listening on this loopback port. The host is numeric, so no name lookup is
    // involved and the failure comes from connecting.
    options.baseUrl = QStringLiteral("http://127.0.0.1:1/api");
    HttpClient client(options);
    EXPECT_EQ(failureOf(client.send(request("GET", "/x"))).kind(), HttpErrorKind::ConnectionError);
}

TEST_F(HttpClientTest, MultipartUploadReportsProgressUpToTheTotal)
{
    backend.route("POST", "/posts/", FakeReply::json(QJsonObject{{"id", 1}}));
    HttpClient client(baseOptions());
    FormData form;
    form.addField("content", QStringLiteral("图文"));
    // 200 * 1024 = 204800 bytes of a single letter, big enough to dominate the upload and easy to
    // find again in the recorded body.
    const QByteArray picture(200 * 1024, 'x');
    form.addFile("images", QStringLiteral("a.jpg"), "image/jpeg", picture);
    HttpRequestOptions post = request("POST", "/posts/");
    post.body = form;
    QList<QPair<qint64, qint64>> progress;
    post.onSendProgress = [&](qint64 sent, qint64 total) { progress.append({sent, total}); };

    await(client.send(post));

    ASSERT_FALSE(progress.isEmpty());
    const qint64 total = progress.last().second;
    // The total covers the whole multipart body, so the boundaries, part headers and text field
    // push it above the 204800 bytes of the picture.
    EXPECT_GT(total, picture.size());
    EXPECT_EQ(progress.last().first, total);
    const RecordedRequest &seen = backend.requests().first();
    EXPECT_TRUE(seen.header("Content-Type").startsWith("multipart/form-data; boundary="));
    // Ties the reported total to what really arrived: it counts the body bytes exactly, without
    // the request headers.
    EXPECT_EQ(seen.body.size(), total);
    EXPECT_TRUE(seen.body.contains("name=\"content\"\r\n\r\n" + QStringLiteral("图文").toUtf8()));
    EXPECT_TRUE(
        seen.body.contains("name=\"images\"; filename=\"a.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n" + picture));
}

TEST_F(HttpClientTest, AbsoluteUrlPutSendsRawBytesAndKeepsItsOwnQuery)
{
    backend.route("PUT", "/storage/a.png", FakeReply::empty(200));
    backend.route("PUT", "/storage/moved.png",
                  FakeReply::empty(302).withHeader("Location", backend.origin().toUtf8() + "/storage/a.png"));
    HttpClient client(baseOptions());
    // The length is given explicitly: 8 bytes up to the second line feed plus 5 for "-raw-" make
    // 13. The first byte is not valid UTF-8 on its own, so a detour through text would alter the
    // data.
    const QByteArray bytes("\x89PNG\r\n\x1a\n-raw-", 13);

    // A full URL in the path takes the place of the base URL. Its query is already percent-encoded
    // and must go out byte for byte: decoding and re-encoding "a%2Bb%3D" could yield another
    // spelling, which the rawQuery check below would catch.
    HttpRequestOptions put = request("PUT", backend.origin() + "/storage/a.png?X-Sig=a%2Bb%3D&expires=9");
    put.body = bytes;
    put.headers.insert("Content-Type", "image/png");
    put.followRedirects = false;
    EXPECT_EQ(await(client.send(put)).statusCode, 200);

    const RecordedRequest &seen = backend.requests().first();
    EXPECT_EQ(seen.body, bytes);
    EXPECT_EQ(seen.header("Content-Type"), "image/png");
    EXPECT_EQ(seen.rawQuery, "X-Sig=a%2Bb%3D&expires=9");

    // Body, headers and the redirect setting are reused; only the target changes. The redirect
    // points to the first route, so following it would return 200 and add a third recorded
    // request.
    put.path = backend.origin() + "/storage/moved.png";
    EXPECT_EQ(await(client.send(put)).statusCode, 302) << "redirects of raw uploads are not followed";
    EXPECT_EQ(backend.requests().size(), 2);
}

TEST_F(HttpClientTest, FailureTextsNeverCarryTheQuery)
{
    backend.route("GET", "/secret", FakeReply::json(QJsonObject{}, 500));
    backend.route("GET", "/drop", FakeReply::dropped());
    HttpBaseOptions options = baseOptions();
    // Turns the 500 into a failure. The dropped connection fails by itself, so the loop covers a
    // failure with an answer and one without.
    options.validateStatus = [](int status) { return status < 300; };
    HttpClient client(options);

    for (const QString &path : {QStringLiteral("/secret"), QStringLiteral("/drop")}) {
        HttpRequestOptions secret = request("GET", path);
        secret.query.insert("access_token", "s3cr3t");
        const HttpException failure = failureOf(client.send(secret));
        EXPECT_FALSE(failure.description().contains("access_token")) << failure.description().toStdString();
        EXPECT_FALSE(failure.description().contains("s3cr3t"));
        EXPECT_FALSE(QString::fromUtf8(failure.what()).contains("127.0.0.1"));
        // The path has to stay in the text, or the message would no longer tell which request
        // failed.
        EXPECT_TRUE(failure.description().contains(path));
    }
}

TEST(UrlRedaction, KeepsOnlyWhatIsSafeToPrint)
{
    // A relative URL keeps its path and loses its query. An absolute one is cut down to scheme and
    // host: the port and the path go too, as the 8787 case shows. Empty input stays empty.
    const QList<QPair<QString, QString>> cases{
        {"/posts/?page=1&access_token=abc", "/posts/"},
        {"/posts/", "/posts/"},
        {"https://bucket.example.com/a/b.png?X-Signature=zzz", "https://bucket.example.com/..."},
        {"http://127.0.0.1:8787/api/x?access_token=t", "http://127.0.0.1/..."},
        {"", ""},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(redactUrlForLog(input), expected) << input.toStdString();
}

} // namespace
