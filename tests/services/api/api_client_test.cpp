/*
 * Checks the static ApiClient against a fake backend: request keys, where the token may go, how
 * answers become results, shared and kept reads, and the life of a session through refresh, expiry
 * and shutdown. The fixture redirects the log, starts the backend, resets the client and installs
 * hooks that count what the client announces. Tests hold replies to freeze a request half way,
 * start another beside it and then release, so overlaps happen in a fixed order. On the way out
 * the fixture checks the captured log lines for tokens.
 */
#include "platform/async/clock.h"
#include "platform/log/log.h"
#include "platform/prefs/preferences_store.h"
#include "platform/secrets/file_secret_store.h"
#include "services/api/api_client.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"
#include "support/network_threads.h"
#include "support/prompt_preference_writes.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::start;
using testing_support::waitDone;
using testing_support::waitUntil;

// Reaches the client's request keys and its test of where the token may go.
class ApiClientTestAccess {
public:
    static QString makeKey(const QString &path, const QVariantMap &params) { return ApiClient::_makeKey(path, params); }
    static bool isUnderApiBase(const QString &url) { return ApiClient::_isUnderApiBase(url); }
};

namespace {

// Joins three base64url parts with dots. Nothing is signed; the tests need a payload the client
// can read a user id from. Padding is left off, so a part's length needn't be a multiple of four:
// the 11 bytes of {"sub":"1"} become 15 characters.
QString jwt(const QByteArray &payload)
{
    const auto part = [](const QByteArray &bytes) {
        return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part(R"({"alg":"none"})") + "." + part(payload) + "." + part("sig-SECRET");
}

// Gives each test a client with no session, a backend without routes and a clock that stands
// still. The hooks and the log sink point into this object, so TearDown has to detach the sink
// before it goes.
class ApiClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Replaced before anything else, so that lines logged while the backend starts and the
        // client is reset are captured too.
        previousSink = setLogSink([this](const QString &line) { lines << line; });
        ASSERT_NE(backend.start(), 0);
        ApiClient::resetForTesting(backend.baseUrl(), &clock);
        // The hooks are static and capture this fixture, so they are set anew for each test. The
        // two coroutine hooks finish without suspending, which means the captured pointer is used
        // during the call itself.
        ApiClient::onSessionExpired = [this] { ++expiredNotices; };
        ApiClient::onTokenCleared = [this]() -> QCoro::Task<> {
            ++clearHooks;
            co_return;
        };
        ApiClient::onTokenActivated = [this]() -> QCoro::Task<> {
            ++activationHooks;
            co_return;
        };
        ApiClient::onTokenUserIdDetected = [this](const QString &id) { userIds << id; };
    }

    void TearDown() override
    {
        ApiClient::resetForTesting(QString());
        QCoreApplication::processEvents(); // exchanges of the dropped clients end as cancelled
        // Put back after the events above, so that what the ending exchanges log is still checked,
        // and before the fixture goes, because the sink writes into its list.
        setLogSink(previousSink);
        // Runs after every test of this fixture. Plain tokens such as tok-SECRET carry the word on
        // purpose: one that slips into a log line fails the very test that caused it.
        for (const QString &line : std::as_const(lines)) {
            EXPECT_FALSE(line.contains("access_token=")) << line.toStdString();
            EXPECT_FALSE(line.contains("SECRET")) << line.toStdString();
        }
    }

    // A stored session for `token`, as the session notifier keeps it.
    std::shared_ptr<PreferencesStore> storeSession(const QString &token)
    {
        // Writes the three entries the cleanup tests look for, then gives the client both the
        // store and the token, so memory and store agree at the start. The store is shared with
        // the client, and through the returned pointer a test sees what the client wrote or
        // removed.
        auto prefs = await(PreferencesStore::open(dir.filePath("prefs.json"),
                                                  std::make_shared<FileSecretStore>(dir.filePath("secrets.json")),
                                                  testing_support::promptPreferenceWrites()));
        await(prefs->setString("access_token", token));
        await(prefs->setString("current_user_id", "42"));
        await(prefs->setString("current_user_json", "{}"));
        ApiClient::setPreferences(prefs);
        ApiClient::setToken(token);
        return prefs;
    }

    // True when some line so far contains the text, so messages can be matched without what the
    // log puts around them.
    bool logged(const QString &text) const { return !lines.filter(text).isEmpty(); }

    FakeBackend backend;
    ManualClock clock;
    QTemporaryDir dir;
    QStringList lines;
    LogSink previousSink;
    int expiredNotices = 0;
    int clearHooks = 0;
    int activationHooks = 0;
    QStringList userIds;
};

TEST_F(ApiClientTest, KeysSortParametersAndEncodeNothing)
{
    EXPECT_EQ(ApiClientTestAccess::makeKey("/posts/", {}), "GET:/posts/");
    // QVariantMap sorts by character code, so the capital Z comes before the small letters. A
    // parameter without a value stays in the key as null, and the space and & are left as they
    // are, so the key is no valid URL.
    EXPECT_EQ(
        ApiClientTestAccess::makeKey("/posts/", {{"page", 2}, {"page_size", 20}, {"q", "a b&c"}, {"Z", QVariant()}}),
        "GET:/posts/?Z=null&page=2&page_size=20&q=a b&c");
}

TEST_F(ApiClientTest, TokenGoesOnlyToUrlsUnderTheApiBase)
{
    const QString base = backend.baseUrl();
    const QString port = QString::number(backend.port());
    // Scheme, host and port have to match, the scheme in either case, and the path has to match by
    // whole segments: /apix begins like /api but is another one. A user name before the host, or a
    // port that is not purely a number, is refused even though the text looks similar.
    const QList<QPair<QString, bool>> cases{
        {base + "/posts/", true},
        {base, true},
        {"HTTP://127.0.0.1:" + port + "/api/x", true},
        {backend.origin() + "/apix/y", false},
        {backend.origin() + "/storage/a.png", false},
        {"http://127.0.0.1:" + port + ".evil.net/api/x", false},
        {"http://127.0.0.1:1/api/x", false},
        {"https://127.0.0.1:" + port + "/api/x", false},
        {"http://user@127.0.0.1:" + port + "/api/x", false},
    };
    for (const auto &[url, expected] : cases)
        EXPECT_EQ(ApiClientTestAccess::isUnderApiBase(url), expected) << url.toStdString();

    backend.route("GET", "*", FakeReply::json(QJsonObject{}));
    ApiClient::setToken("tok-SECRET");
    // Three ways to name a request: an absolute URL under the base gets the token, one on the same
    // host but outside the base doesn't, and a relative path is placed under the base.
    await(ApiClient::instance().get(base + "/abs"));
    await(ApiClient::instance().get(backend.origin() + "/storage/a.png"));
    // The client's own token wins over an access_token passed by the caller, while the other
    // parameters are kept.
    await(ApiClient::instance().get("/rel", {{"access_token", "caller"}, {"page", 1}}));
    ASSERT_EQ(backend.requests().size(), 3);
    EXPECT_EQ(backend.requests().at(0).queryValue("access_token"), "tok-SECRET");
    EXPECT_FALSE(backend.requests().at(1).hasQuery("access_token"));
    EXPECT_EQ(backend.requests().at(2).queryValue("access_token"), "tok-SECRET");
    EXPECT_EQ(backend.requests().at(2).queryValue("page"), "1");
}

TEST_F(ApiClientTest, SetTokenRunsTheHooksAndKeepsTheTokenAsGiven)
{
    // Blanks alone count as no token, so the clearing hook runs instead of the activating one,
    // even though no token was set before.
    ApiClient::setToken("   ");
    QCoreApplication::processEvents();
    EXPECT_FALSE(ApiClient::token());
    EXPECT_EQ(clearHooks, 1);
    EXPECT_EQ(activationHooks, 0);

    // A numeric sub is reported as text, "12345". The two tokens follow each other without events
    // in between, and still each is announced and activated.
    ApiClient::setToken(jwt(R"({"sub":12345})"));
    // These 22 bytes encode to 30 characters, two short of a multiple of four, so the client has
    // to cope with the missing padding.
    ApiClient::setToken(jwt(R"({"sub":"u-1","n":"ab"})")); // middle part length % 4 == 2 after base64url
    QCoreApplication::processEvents();
    EXPECT_EQ(userIds, (QStringList{"12345", "u-1"}));
    EXPECT_EQ(activationHooks, 2);

    backend.route("GET", "/me", FakeReply::json(QJsonObject{}));
    // No base64 text has a length of 4n + 1, so the payload can't be decoded. The failure is
    // logged and costs the user id alone. The spaces at both ends stay as well, because trimming
    // applies to the test for blanks and not to the token.
    const QString odd = " a.bcdef.c "; // middle part length % 4 == 1: no user id, still sent as given
    ApiClient::setToken(odd);
    EXPECT_EQ(ApiClient::token(), odd);
    EXPECT_TRUE(logged("[ApiClient] setToken: failed to extract user id from token"));
    await(ApiClient::instance().get("/me"));
    EXPECT_EQ(backend.requests().last().queryValue("access_token"), odd);

    ApiClient::setToken(std::nullopt);
    // Without a token the parameter is left out altogether, not sent with nothing in it.
    await(ApiClient::instance().get("/me"));
    EXPECT_FALSE(backend.requests().last().hasQuery("access_token"));
}

TEST_F(ApiClientTest, ResultsCarryDataOrTheParsedFailure)
{
    backend.route("GET", "/list", FakeReply::json(QJsonArray{1, 2}));
    backend.route("POST", "/bad", FakeReply::json(QJsonObject{{"detail", "名字太长"}}, 400));
    backend.route("PUT", "/drop", FakeReply::dropped());
    ApiClient &api = ApiClient::instance();

    const auto list = await(api.get<QJsonArray>("/list"));
    EXPECT_TRUE(list.success);
    EXPECT_EQ(list.data->size(), 2);
    EXPECT_EQ(list.retryable, false);
    // An answer of the wrong JSON type throws, unlike the refused and dropped requests below,
    // which come back as results with success false.
    EXPECT_THROW(await(api.get<QJsonObject>("/list")), ApiDataTypeError);

    const auto bad = await(api.post<QJsonObject>("/bad", QJsonValue(QJsonObject{{"name", "x"}})));
    EXPECT_FALSE(bad.success);
    EXPECT_EQ(bad.message, QStringLiteral("名字太长"));
    EXPECT_EQ(bad.statusCode, 400);
    EXPECT_EQ(bad.retryable, false);

    ApiClient::setToken("tok-SECRET");
    // No answer arrived, so there is no status code and trying again makes sense; the 400 above is
    // final. The address of this request carried the token, so the message must not quote it.
    const auto dropped = await(api.put("/drop", QJsonValue(QJsonObject{})));
    EXPECT_FALSE(dropped.statusCode);
    EXPECT_EQ(dropped.retryable, true);
    EXPECT_FALSE(dropped.message->contains("access_token"));
    EXPECT_FALSE(dropped.message->contains("SECRET"));
}

TEST_F(ApiClientTest, DedupedGetsShareOneRequestAndCancelGetLeavesParameterisedKeys)
{
    backend.route("GET", "/posts/", FakeReply::json(QJsonObject{{"ok", true}}).held());
    ApiClient &api = ApiClient::instance();
    // The same parameters in another order give the same key, so a and b share one request. The
    // call without parameters has a key of its own, which makes two held replies for three
    // callers.
    auto a = start(api.getDeduped<QJsonObject>("/posts/", false, {{"page", 1}, {"size", 20}}));
    auto b = start(api.getDeduped<QJsonObject>("/posts/", false, {{"size", 20}, {"page", 1}}));
    auto plain = start(api.getDeduped<QJsonObject>("/posts/"));
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 2; }));

    // Cancels the key "GET:/posts/" alone. The caller of that key gets an exception, while the
    // shared request with parameters goes on until its reply is released.
    api.cancelGet("/posts/");
    ASSERT_TRUE(waitDone(plain));
    EXPECT_THROW(plain->result(), RequestCancelledException);
    backend.releaseHeld();
    ASSERT_TRUE(waitDone(a) && waitDone(b));
    EXPECT_TRUE(a->result().success);
    EXPECT_TRUE(b->result().data->value("ok").toBool());
    EXPECT_EQ(backend.requests().size(), 2);
}

// A switch changed and the settings reopened at once: the reopening must
// read what was written; a refused write changed nothing and keeps the read.
TEST_F(ApiClientTest, AnAcceptedWriteDropsTheKeptReadsOfItsResource)
{
    backend.route("GET", "/notifications/settings", FakeReply::json(QJsonObject{{"notify_sound", true}}));
    backend.route("GET", "/topics/", FakeReply::json(QJsonArray{}));
    ApiClient &api = ApiClient::instance();
    // The clock doesn't move in this test, so a second request means that the kept read was
    // dropped and not that it grew too old.
    const auto readAll = [&] {
        await(api.getDeduped("/notifications/settings"));
        await(api.getDeduped("/topics/", false, {{"page", 1}}));
    };
    // Counts what reached the backend: a read answered from a kept result leaves the number as it
    // was.
    const auto sent = [&](const QString &path) { return backend.requestsTo("GET", path).size(); };
    readAll();
    readAll();
    ASSERT_EQ(sent("/notifications/settings"), 1) << "kept for 30 seconds";

    backend.route("PUT", "/notifications/settings", FakeReply::json(FakeRecords::errorBody("E", "no"), 500));
    await(api.put("/notifications/settings", QJsonObject{{"notify_sound", false}}));
    readAll();
    EXPECT_EQ(sent("/notifications/settings"), 1) << "a refused write keeps the read";

    backend.route("PUT", "/notifications/settings", FakeReply::json(QJsonObject{}));
    await(api.put("/notifications/settings", QJsonObject{{"notify_sound", false}}));
    readAll();
    EXPECT_EQ(sent("/notifications/settings"), 2) << "an accepted write drops it";
    EXPECT_EQ(sent("/topics/"), 1) << "another resource keeps its answer";
}

TEST(ApiClientReadsOf, OnlyTheWrittenPathParametersAndSlashesAside)
{
    // The key loses its method and its parameters, slashes at the end are ignored, and what
    // remains has to equal the written path. Equality, not a common beginning, keeps /posts/5
    // apart from /posts/51 and from its comments, and a write to /notifications/7/read leaves the
    // list of notifications alone.
    const struct {
        const char *key;
        const char *written;
        bool reads;
    } cases[] = {
        {"GET:/notifications/settings", "/notifications/settings", true},
        {"GET:/search/history?limit=20", "/search/history", true},
        {"GET:/posts/?page=1", "/posts", true},
        {"GET:/posts/5/comments?page=2", "/posts/5", false},
        {"GET:/notifications/?page=1", "/notifications/7/read", false},
        {"GET:/posts/51", "/posts/5", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ApiClient::readsOf(c.key, c.written), c.reads) << c.key << " after " << c.written;
}

TEST_F(ApiClientTest, TwoSimultaneous401sShareOneRefresh)
{
    // Same user in both, so the refresh swaps the token without changing whose session it is.
    const QString oldToken = jwt(R"({"sub":"1","v":"old-SECRET"})");
    const QString newToken = jwt(R"({"sub":"1","v":"new-SECRET"})");
    // Starts with no accepted token, so /feed answers 401 until the refresh route lets the new one
    // in.
    backend.requireTokens({});
    backend.route("GET", "/feed", FakeReply::json(QJsonObject{{"ok", true}}));
    backend.route("POST", "/auth/refresh", [&](const RecordedRequest &) {
        // Accepted as soon as the refresh request arrives, though its reply is held. The client
        // learns the token from that reply, so until then it goes on sending the old one.
        backend.acceptToken(newToken);
        return FakeReply::json(QJsonObject{{"access_token", newToken}}).held();
    });
    auto prefs = storeSession(oldToken);
    ApiClient &api = ApiClient::instance();

    auto first = start(api.get<QJsonObject>("/feed", {{"page", 3}, {"q", "漫展"}}));
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    // Refused while the first request's refresh is still open. It neither starts another nor waits
    // for that one; it returns its 401 at once.
    auto second = start(api.get<QJsonObject>("/feed"));
    ASSERT_TRUE(waitDone(second));
    EXPECT_EQ(second->result().statusCode, 401);
    EXPECT_TRUE(logged("[ApiClient] refresh already in progress, skipping duplicate"));

    backend.releaseHeld();
    ASSERT_TRUE(waitDone(first));
    EXPECT_TRUE(first->result().success);
    EXPECT_EQ(backend.requestsTo("POST", "/auth/refresh").size(), 1);
    // The last of three requests to /feed: the first, the second and the retry of the first. The
    // retry swaps the token but has to carry the page and the query text over unchanged.
    const RecordedRequest retried = backend.requestsTo("GET", "/feed").last();
    EXPECT_EQ(retried.queryValue("access_token"), newToken);
    EXPECT_EQ(retried.queryValue("page"), "3");
    EXPECT_EQ(retried.queryValue("q"), QStringLiteral("漫展"));
    EXPECT_EQ(ApiClient::token(), newToken);
    EXPECT_EQ(prefs->getString("access_token"), newToken);
    EXPECT_EQ(expiredNotices, 0);
    EXPECT_TRUE(logged("[ApiClient] retry succeeded"));
}

// The network ends before the application object goes: a manager's thread
// that ran on while the application was torn down crashed the program at its
// exit. A request still running ends unanswered; a later one starts afresh.
TEST_F(ApiClientTest, ClosingTheNetworkEndsTheManagersThreadAndCancelsTheRequestUnderWay)
{
    backend.route("GET", "/feed", FakeReply::json(QJsonObject{{"ok", true}}));
    backend.route("GET", "/slow", FakeReply::json(QJsonObject{}).held());
    // Taken beforehand so that the later counts leave out manager threads that were already
    // running, for example from an earlier test.
    const QSet<QString> before = testing_support::networkManagerThreads();
    // A finished request makes sure that a manager and its thread exist. The held one then shares
    // them, hence a single new thread below.
    EXPECT_TRUE(await(ApiClient::instance().get<QJsonObject>("/feed")).success);
    auto underWay = start(ApiClient::instance().get<QJsonObject>("/slow"));
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    ASSERT_EQ(testing_support::networkManagerThreadsSince(before).size(), 1);

    ApiClient::closeNetwork();
    // The thread may need a moment to end after the call returns, so this waits instead of
    // checking once.
    EXPECT_TRUE(waitUntil([&] { return testing_support::networkManagerThreadsSince(before).isEmpty(); }));
    ASSERT_TRUE(waitDone(underWay));
    // The caller gets an ordinary failed result, not the exception that cancelGet causes, so code
    // awaiting a plain get needs no handler for a shutdown.
    const ApiResponse<QJsonObject> cancelled = underWay->result();
    EXPECT_FALSE(cancelled.success);
    EXPECT_EQ(cancelled.statusCode, std::nullopt) << "no answer reached it";
    // Closing isn't final: the next request has to work again without the client being reset.
    EXPECT_TRUE(await(ApiClient::instance().get<QJsonObject>("/feed")).success);
}

TEST_F(ApiClientTest, FailedRefreshClearsTheSessionOnceAndNotifiesOnce)
{
    // The token is refused and so is the refresh, which leaves the client no way to keep the
    // session.
    backend.requireTokens({});
    backend.route("GET", "/me", FakeReply::json(QJsonObject{}));
    backend.route("POST", "/auth/refresh", FakeReply::json(QJsonObject{{"detail", "expired"}}, 401));
    auto prefs = storeSession("tok-SECRET");
    ApiClient &api = ApiClient::instance();

    EXPECT_EQ(await(api.get("/me")).statusCode, 401);
    // By now the token is gone. This 401 has no session behind it, so it starts no second refresh
    // and sends no second notice.
    EXPECT_EQ(await(api.get("/me")).statusCode, 401);

    EXPECT_FALSE(ApiClient::token());
    EXPECT_EQ(expiredNotices, 1);
    EXPECT_EQ(clearHooks, 1);
    EXPECT_FALSE(prefs->contains("access_token"));
    EXPECT_FALSE(prefs->contains("current_user_id"));
    EXPECT_FALSE(prefs->contains("current_user_json"));
    EXPECT_EQ(backend.requestsTo("POST", "/auth/refresh").size(), 1);
    EXPECT_TRUE(logged("[ApiClient] cleared persisted session"));
}

TEST_F(ApiClientTest, SessionRefreshForTheChannelSharesOneRefreshWithRequests)
{
    const QString oldToken = jwt(R"({"sub":"1","v":"old-SECRET"})");
    const QStringList issued{jwt(R"({"sub":"1","v":"new1-SECRET"})"), jwt(R"({"sub":"1","v":"new2-SECRET"})")};
    backend.requireTokens({});
    backend.route("GET", "/feed", FakeReply::json(QJsonObject{{"ok", true}}));
    auto refreshes = std::make_shared<int>(0);
    backend.route("POST", "/auth/refresh", [this, issued, refreshes](const RecordedRequest &) {
        // Refreshes take the tokens in turn. The test allows for two, the first shared by a
        // request and the channel, the second asked for by the channel alone.
        const QString token = issued.at((*refreshes)++);
        backend.acceptToken(token);
        return FakeReply::json(QJsonObject{{"access_token", token}}).held();
    });
    storeSession(oldToken);
    ApiClient &api = ApiClient::instance();

    // A request's refresh is running: the channel's waits for it.
    auto request = start(api.get<QJsonObject>("/feed"));
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    // Joins the refresh already running and takes its outcome: true, with the backend having seen
    // one refresh.
    auto channel = start(ApiClient::refreshSession());
    backend.releaseHeld();
    ASSERT_TRUE(waitDone(request));
    ASSERT_TRUE(waitDone(channel));
    EXPECT_TRUE(request->result().success);
    EXPECT_TRUE(channel->result());
    EXPECT_EQ(*refreshes, 1);
    EXPECT_EQ(ApiClient::token(), issued.at(0));

    // The channel's refresh is running: a request refused meanwhile fails at once.
    backend.revokeToken(issued.at(0));
    // The client still holds the revoked token and has seen no 401 for it. refreshSession doesn't
    // wait for one; it refreshes whenever it is called with a session.
    channel = start(ApiClient::refreshSession());
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    // The reverse case differs on purpose: the channel waits for a request's refresh, but a
    // request doesn't wait for the channel's. It is awaited while the refresh is still held, so it
    // has to come back without it.
    EXPECT_EQ(await(api.get<QJsonObject>("/feed")).statusCode, 401);
    backend.releaseHeld();
    ASSERT_TRUE(waitDone(channel));
    EXPECT_TRUE(channel->result());
    EXPECT_EQ(*refreshes, 2);
    EXPECT_EQ(ApiClient::token(), issued.at(1));
    EXPECT_EQ(expiredNotices, 0);
}

TEST_F(ApiClientTest, RefusedSessionRefreshForTheChannelClearsTheSessionAndNotifiesOnce)
{
    backend.route("POST", "/auth/refresh", FakeReply::json(QJsonObject{{"detail", "expired"}}, 401).held());
    auto prefs = storeSession("tok-SECRET");

    auto first = start(ApiClient::refreshSession());
    // Joins the first call, so one refused refresh answers both callers with false and the session
    // is cleared and announced once.
    auto second = start(ApiClient::refreshSession());
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    backend.releaseHeld();
    ASSERT_TRUE(waitDone(first));
    ASSERT_TRUE(waitDone(second));
    EXPECT_FALSE(first->result());
    EXPECT_FALSE(second->result());
    // With the token gone this returns false without asking the backend, and the refresh count
    // below stays at 1.
    EXPECT_FALSE(await(ApiClient::refreshSession())) << "no session left to refresh";

    EXPECT_FALSE(ApiClient::token());
    EXPECT_EQ(expiredNotices, 1);
    EXPECT_FALSE(prefs->contains("access_token"));
    EXPECT_EQ(backend.requestsTo("POST", "/auth/refresh").size(), 1);
}

TEST_F(ApiClientTest, A401OfAnOlderTokenClearsNothing)
{
    backend.route("GET", "/slow", FakeReply::json(QJsonObject{{"detail", "expired"}}, 401).held());
    // A refresh can't rescue the request either, so the client gets as far as cleaning up. There
    // it has to notice that the refused token is no longer the current one.
    backend.route("POST", "/auth/refresh", FakeReply::json(QJsonObject{}, 500));
    auto prefs = storeSession("old-SECRET");
    ApiClient &api = ApiClient::instance();

    auto stale = start(api.get("/slow"));
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    // A new session begins while the old request is still under way. The store is updated by hand,
    // because this test writes it directly as storeSession does.
    ApiClient::setToken("new-SECRET");
    await(prefs->setString("access_token", "new-SECRET"));
    // The late 401 belongs to old-SECRET. Clearing the session on its account would sign out the
    // user who has just come in with new-SECRET.
    backend.releaseHeld();
    ASSERT_TRUE(waitDone(stale));

    EXPECT_EQ(stale->result().statusCode, 401);
    EXPECT_EQ(ApiClient::token(), "new-SECRET");
    EXPECT_EQ(prefs->getString("access_token"), "new-SECRET");
    EXPECT_TRUE(prefs->contains("current_user_id"));
    EXPECT_EQ(expiredNotices, 0);
    EXPECT_TRUE(logged("[ApiClient] skipped stale in-memory session cleanup"));
}

TEST_F(ApiClientTest, DisabledAccountClearsWithoutRefreshing)
{
    // The code sits in an object under detail, not in a plain text as in the other failures. The
    // reply has no message, so the one expected below is supplied by the client.
    backend.route("POST", "/posts/",
                  FakeReply::json(QJsonObject{{"detail", QJsonObject{{"code", "ACCOUNT_DISABLED"}}}}, 403));
    auto prefs = storeSession("tok-SECRET");

    const auto result = await(ApiClient::instance().post("/posts/", QJsonValue(QJsonObject{})));
    EXPECT_EQ(result.code, "ACCOUNT_DISABLED");
    EXPECT_EQ(result.message, QStringLiteral("账号已停用"));
    EXPECT_FALSE(ApiClient::token());
    EXPECT_EQ(expiredNotices, 1);
    EXPECT_FALSE(prefs->contains("access_token"));
    // This refusal goes straight to clearing the session; unlike a 401 it isn't followed by an
    // attempt to get a new token.
    EXPECT_TRUE(backend.requestsTo("POST", "/auth/refresh").isEmpty());
}

TEST_F(ApiClientTest, RefreshLongerThanEightSecondsCountsAsFailed)
{
    backend.requireTokens({});
    backend.route("GET", "/me", FakeReply::json(QJsonObject{}));
    // The reply is held and never released in the test itself, so the outcome depends on the clock
    // alone.
    backend.route("POST", "/auth/refresh", FakeReply::json(QJsonObject{{"access_token", "late"}}).held());
    storeSession("tok-SECRET");

    auto call = start(ApiClient::instance().get("/me"));
    // The refresh has to be under way before the clock moves, or the time advanced would not count
    // towards its limit.
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    // One millisecond short of the limit the call must still be waiting; the next one makes it
    // 7999 + 1 = 8000 and ends it. The caller then gets the 401 of its own request, and the
    // session is cleared as after a refused refresh.
    clock.advance(7999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(call->done);
    clock.advance(1ms);
    ASSERT_TRUE(waitDone(call));
    EXPECT_EQ(call->result().statusCode, 401);
    EXPECT_FALSE(ApiClient::token());
    EXPECT_EQ(expiredNotices, 1);
    EXPECT_TRUE(logged("[ApiClient] _doRefreshToken failed after 8000ms"));
}

TEST(ApiClientSafePath, DropsQueriesAndReducesAbsoluteUrls)
{
    // A relative path loses everything from the question mark on, and with it the token. An
    // absolute URL is cut down to scheme and host, since its path may say too much for a log line.
    EXPECT_EQ(ApiClient::safeRequestPathForLog("/posts/?page=1&access_token=x"), "/posts/");
    EXPECT_EQ(ApiClient::safeRequestPathForLog("https://cos.example.com/a.png?sig=1"), "https://cos.example.com/...");
}

} // namespace
