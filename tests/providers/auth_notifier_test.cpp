/*
 * Drives the sign-in state holder through restore, login, registration, token change, expiry and
 * sign-out, with its network and push calls replaced by scripted callbacks. Each test queues
 * answers first, calls the notifier, lets the event loop run, then checks the state, the
 * preferences store, the database files and a shared journal of calls. The journal is what proves
 * order, for example that the old channel closes before the local data is cleared. Preferences and
 * databases are real but live in a temporary directory, while the API client is static and has to
 * be reset around each test.
 */
#include "providers/auth/auth_notifier.h"
#include "providers/auth/auth_provider.h"
#include "providers/preferences_provider.h"

#include "platform/providers/provider_container.h"

#include "temp_preferences.h"

#include "platform/ui_bridge/navigator_key.h"
#include "services/api/api_client.h"
#include "services/data_layer.h"
#include "services/database/app_database.h"
#include "services/local_db_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

#include <deque>
#include <stdexcept>

using testing_support::await;

namespace {

// A token whose payload names the user, as the server issues them.
QString tokenFor(qint64 userId, const QString &salt = QStringLiteral("s"))
{
    // The middle segment carries the data and the outer two are fillers. User 7 gives the payload
    // {"sub":7} and the token "h.eyJzdWIiOjd9.s". Another salt changes the token string but not
    // the user, which is how tests imitate a refreshed token.
    const QByteArray payload = QJsonDocument(QJsonObject{{QStringLiteral("sub"), userId}}).toJson(QJsonDocument::Compact);
    return QStringLiteral("h.") + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding |
                                                                        QByteArray::OmitTrailingEquals)) +
           QLatin1Char('.') + salt;
}

RawApiResponse ok(QJsonObject data)
{
    return RawApiResponse{true, QJsonValue(data), std::nullopt, 200, std::nullopt, std::nullopt};
}

RawApiResponse refused(int status, std::optional<QString> message)
{
    return RawApiResponse{false, std::nullopt, message, status, std::nullopt, std::nullopt};
}

QJsonObject userJson(qint64 id, const QString &name)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("username"), name}, {QStringLiteral("email"), name + "@k.test"}};
}

// Records navigation instead of performing it. Routes that replace the whole stack get the prefix
// "only ", so a test can tell them from a plain push to the same route.
class RecordingNavigator final : public NavigatorHandle {
public:
    void pushNamed(const QString &route) override { routes << route; }
    void pushNamedAndRemoveAll(const QString &route) override { routes << QStringLiteral("only ") + route; }
    void pop() override {}
    QStringList routes;
};

class AuthNotifierTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The static client may hold a token from an earlier test, so it starts afresh here. Its
        // base address is a loopback port where normally nothing listens, so a request that
        // bypasses the scripted callbacks should fail instead of reaching a server.
        ApiClient::resetForTesting(QStringLiteral("http://127.0.0.1:1/api"));
        // The two objects refer to each other. localDb takes the layer in its constructor, so the
        // way back can be set only once both exist.
        layer.setLocalDbService(localDb);
    }
    void TearDown() override
    {
        // Order matters: the notifier goes first, because its callbacks write into this fixture
        // and it reacts to token changes. The identity is then reset while the temporary directory
        // still exists.
        notifier.reset();
        await(localDb.resetIdentity());
        // The navigator key is static and outlives the fixture, so it must not keep a pointer to
        // this test's navigator.
        ApiClient::navigatorKey().detach(&navigator);
        ApiClient::resetForTesting(QString());
    }

    // Builds the callbacks handed to the notifier. They capture the fixture, so whatever receives
    // them must be destroyed before it. Each one that makes a journal entry does so before it
    // answers or waits, so a call that later throws or hangs is still recorded.
    AuthNotifier::Services services()
    {
        AuthNotifier::Services s;
        s.login = [this](QString email, QString, std::optional<QString> code) -> QCoro::Task<RawApiResponse> {
            journal << QStringLiteral("login ") + email + (code ? QStringLiteral(" code=") + *code : QString());
            // When the queue is empty, next() throws inside the coroutine, so the exception
            // reaches the notifier when it awaits the task, as a failed request would.
            co_return next(loginAnswers);
        };
        s.register_ = [this](QJsonObject fields) -> QCoro::Task<RawApiResponse> {
            journal << QStringLiteral("register ") + fields.value(QStringLiteral("username")).toString();
            co_return next(registerAnswers);
        };
        s.getProfile = [this]() -> QCoro::Task<RawApiResponse> {
            journal << QStringLiteral("profile");
            co_return next(profileAnswers);
        };
        s.reconcilePushBinding = [this](bool signedIn) -> QCoro::Task<> {
            journal << QStringLiteral("push %1").arg(signedIn);
            if (pushGate) {
                // With a gate set, the call stops here until the test completes it. The local copy
                // lives in the coroutine frame and shares its completion with pushGate, so
                // completing the member wakes this wait.
                Pending<void> gate = *pushGate;
                co_await gate.wait();
            }
        };
        s.setWebSocketForeground = [this](bool foreground) { journal << QStringLiteral("ws foreground=%1").arg(foreground); };
        s.disconnectWebSocket = [this]() -> QCoro::Task<> {
            journal << QStringLiteral("ws disconnect");
            co_return;
        };
        s.subscribeAuthExpired = [this](QObject *, std::function<void(const QString &)> handler) {
            // Keeps the handler so that a test can raise the expiry event by calling it directly.
            // There is no real signal behind it, hence the empty connection.
            authExpired = std::move(handler);
            return QMetaObject::Connection();
        };
        s.clearRealtimeStore = [this]() -> QCoro::Task<> {
            journal << QStringLiteral("realtime cleared");
            co_return;
        };
        s.dataLayer = &layer;
        s.localDb = &localDb;
        return s;
    }

    // Takes answers in the order they were queued. An empty queue is a feature: it throws, and so
    // plays the part of a network failure. A test that forgets to queue an answer therefore sees a
    // connection error, not a default reply.
    static RawApiResponse next(std::deque<RawApiResponse> &answers)
    {
        if (answers.empty())
            throw std::runtime_error("connection refused");
        RawApiResponse answer = answers.front();
        answers.pop_front();
        return answer;
    }

    AuthNotifier &create()
    {
        // On a second call in the same test the new notifier is built before the old one is
        // destroyed, so for a moment both exist.
        notifier = std::make_unique<AuthNotifier>(store, services());
        settle();
        return *notifier;
    }

    // One pass may resume a coroutine that posts further events, so a chain of awaits needs
    // several passes. Ten is a fixed bound, not a wait for completion: work that depends on a
    // longer delay may still be pending afterwards.
    void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    // Writes what an earlier run would have left behind. The stored id is fixed to 7, so the token
    // and the JSON passed in should belong to user 7 too. Must run before create(), since the
    // session is read while the notifier starts.
    void storeSession(const QString &token, std::optional<QString> userJsonText)
    {
        await(store->setString(QStringLiteral("access_token"), token));
        if (userJsonText) {
            await(store->setString(QStringLiteral("current_user_id"), QStringLiteral("7")));
            await(store->setString(QStringLiteral("current_user_json"), *userJsonText));
        }
    }

    // Has to match the file name AppDatabase uses; otherwise the checks that a file is gone would
    // pass for the wrong reason. Tests guard against this by first asserting that the file exists.
    QString databaseFile(const QString &userId) const
    {
        return prefs.dir.filePath(QStringLiteral("chat_") + userId + QStringLiteral(".db"));
    }

    // Declaration order is part of the design, since members are destroyed in reverse. The
    // directory comes before the store and databases inside it, the layer and the opened list
    // before localDb, which uses them, and the notifier last so that it goes first.
    TempPreferences prefs;
    std::shared_ptr<PreferencesStore> store = prefs.open();
    DataLayer layer;
    QStringList opened;
    LocalDbService localDb{layer,
                           [this](const QString &id) {
                               // Counts openings as well as naming them, so opening the same
                               // user's database twice shows up as two entries.
                               opened << id;
                               return std::shared_ptr<AppDatabase>(AppDatabase::forUser(id, prefs.dir.path(), Clock::system()));
                           },
                           [this](const QString &id) { AppDatabase::deleteDatabaseFile(id, prefs.dir.path()); }};
    QStringList journal;
    std::deque<RawApiResponse> loginAnswers;
    std::deque<RawApiResponse> registerAnswers;
    std::deque<RawApiResponse> profileAnswers;
    // Empty by default, which lets push calls finish at once. Set it before the action whose
    // clean-up should be held halfway.
    std::optional<Pending<void>> pushGate;
    std::function<void(const QString &)> authExpired;
    RecordingNavigator navigator;
    std::unique_ptr<AuthNotifier> notifier;
};

TEST_F(AuthNotifierTest, RestoreWithoutAUsableTokenIsSignedOut)
{
    // The null string stands for a key that is absent, the other for a value really written. The
    // journal isn't cleared between rounds, so the last check covers both.
    for (const QString &stored : {QString(), QStringLiteral("")}) {
        if (stored.isNull())
            await(store->remove(QStringLiteral("access_token")));
        else
            await(store->setString(QStringLiteral("access_token"), stored));
        AuthNotifier &auth = create();
        EXPECT_EQ(auth.state(), AuthState::signedOut());
        EXPECT_FALSE(ApiClient::token().has_value());
        EXPECT_FALSE(journal.contains(QStringLiteral("push 1")));
    }
}

TEST_F(AuthNotifierTest, RestoreWithUserOpensTheDatabaseAndCachesTheProfile)
{
    const QString token = tokenFor(7);
    storeSession(token, QString::fromUtf8(QJsonDocument(userJson(7, QStringLiteral("mei"))).toJson()));
    AuthNotifier &auth = create();

    ASSERT_TRUE(auth.state().user);
    EXPECT_EQ(auth.state().user->username, QStringLiteral("mei"));
    EXPECT_EQ(auth.state().token, token);
    EXPECT_EQ(ApiClient::token(), token);
    // Comparing the whole journal also proves what did not happen: no login, no profile request
    // and no socket call during a restore.
    EXPECT_EQ(journal, QStringList{QStringLiteral("push 1")});
    EXPECT_EQ(opened, QStringList{QStringLiteral("7")}) << "the restore opens the database once, not through the token hook";
    EXPECT_EQ(localDb.currentUserId(), QStringLiteral("7"));
}

TEST_F(AuthNotifierTest, RestoreWithCorruptCachedUserKeepsTheTokenOnly)
{
    const QString token = tokenFor(7);
    // The stored user id is still a valid 7 here, so this shows that the id alone doesn't make the
    // restore open a database. The token survives, but without a user the state doesn't count as
    // signed in.
    storeSession(token, QStringLiteral("{not json"));
    AuthNotifier &auth = create();

    EXPECT_FALSE(auth.state().user);
    EXPECT_EQ(auth.state().token, token);
    EXPECT_EQ(prefs.linesContaining(QStringLiteral("[AuthNotifier] Failed to parse cached user: ")).size(), 1);
    EXPECT_TRUE(opened.isEmpty()) << "no cache database is opened by the restore";
    EXPECT_FALSE(auth.state().isSignedIn());
}

TEST_F(AuthNotifierTest, LoginWithUserInPayloadSignsIn)
{
    AuthNotifier &auth = create();
    const QString token = tokenFor(7);
    loginAnswers.push_back(ok({{QStringLiteral("access_token"), token}, {QStringLiteral("user"), userJson(7, "mei")}}));

    EXPECT_TRUE(await(auth.login(QStringLiteral("mei@k.test"), QStringLiteral("pw"))));
    settle();
    const AuthState &state = auth.state();
    ASSERT_TRUE(state.isSignedIn());
    EXPECT_EQ(state.user->id, 7);
    EXPECT_FALSE(state.isLoading);
    EXPECT_FALSE(state.error);
    EXPECT_EQ(store->getString(QStringLiteral("access_token")), token);
    EXPECT_EQ(store->getString(QStringLiteral("current_user_id")), QStringLiteral("7"));
    EXPECT_EQ(ApiClient::token(), token);
    EXPECT_EQ(localDb.currentUserId(), QStringLiteral("7"));
    EXPECT_TRUE(layer.hasDatabase());
    // Only the first three entries have a fixed order: the answer arrives, then the previous
    // session's socket and realtime data are dropped. The push binding is checked without a
    // position.
    EXPECT_EQ(journal.mid(0, 3), (QStringList{QStringLiteral("login mei@k.test"), QStringLiteral("ws disconnect"),
                                              QStringLiteral("realtime cleared")}));
    EXPECT_TRUE(journal.contains(QStringLiteral("push 1")));
    EXPECT_FALSE(journal.contains(QStringLiteral("profile")));

    // The fallback fetcher returns null, so the name "mei" can come only from the entry that the
    // login itself put into the cache.
    const QJsonValue cached = await(layer.query(QStringLiteral("user:7:profile"), []() -> QCoro::Task<QJsonValue> {
                                        co_return QJsonValue();
                                    })).data;
    EXPECT_EQ(cached.toObject().value(QStringLiteral("username")).toString(), QStringLiteral("mei"));
}

TEST_F(AuthNotifierTest, TooManyFailuresDemandsACodeUntilALaterOutcomeClearsIt)
{
    AuthNotifier &auth = create();
    loginAnswers.push_back(refused(429, QStringLiteral("登录失败次数过多，请输入邮箱验证码")));
    EXPECT_FALSE(await(auth.login(QStringLiteral("a@k.test"), QStringLiteral("pw"))));
    EXPECT_TRUE(auth.state().requiresEmailCode);
    EXPECT_FALSE(auth.state().isLoading);
    EXPECT_EQ(auth.state().error, QStringLiteral("登录失败次数过多，请输入邮箱验证码"));

    // Same status 429 as before but another text, which shows that the message and not the status
    // decides whether a code is demanded.
    loginAnswers.push_back(refused(429, QStringLiteral("slow down")));
    EXPECT_FALSE(await(auth.login(QStringLiteral("a@k.test"), QStringLiteral("pw"), QStringLiteral("123456"))));
    EXPECT_FALSE(auth.state().requiresEmailCode) << "a refusal without that text clears the flag";

    // Just the leading part of the earlier message, without the request for a code, is enough to
    // raise the flag again.
    loginAnswers.push_back(refused(429, QStringLiteral("登录失败次数过多")));
    await(auth.login(QStringLiteral("a@k.test"), QStringLiteral("pw")));
    ASSERT_TRUE(auth.state().requiresEmailCode);
    loginAnswers.push_back(ok({{QStringLiteral("access_token"), tokenFor(3)}, {QStringLiteral("id"), 3}}));
    EXPECT_TRUE(await(auth.login(QStringLiteral("a@k.test"), QStringLiteral("pw"), QStringLiteral("654321"))));
    EXPECT_FALSE(auth.state().requiresEmailCode);
    EXPECT_FALSE(auth.state().error);
    EXPECT_EQ(auth.state().user->id, 3) << "a bare id in the payload is enough for the user";
    EXPECT_TRUE(journal.contains(QStringLiteral("login a@k.test code=654321")));
}

TEST_F(AuthNotifierTest, SignInFailuresLeaveAMessageAndNoLoading)
{
    // Each script queues the answer for one login. The same notifier serves all the cases, so each
    // login must use up its answer or the next case would receive it.
    struct Case {
        const char *name;
        std::function<void(AuthNotifierTest &)> script;
        QString error;
    };
    // The second case has an id but no token, so a known user isn't enough to sign in. The third
    // queues nothing on purpose, which makes next() throw.
    const Case cases[] = {
        {"refusal without message", [](AuthNotifierTest &t) { t.loginAnswers.push_back(refused(401, std::nullopt)); },
         QStringLiteral("登录失败，请重试")},
        {"no token", [](AuthNotifierTest &t) { t.loginAnswers.push_back(ok({{QStringLiteral("id"), 3}})); },
         QStringLiteral("登录失败：服务器未返回 token")},
        {"thrown network error", [](AuthNotifierTest &) {}, QStringLiteral("网络连接失败，请检查网络后重试")},
    };
    AuthNotifier &auth = create();
    for (const Case &c : cases) {
        c.script(*this);
        EXPECT_FALSE(await(auth.login(QStringLiteral("a@k.test"), QStringLiteral("pw")))) << c.name;
        EXPECT_EQ(auth.state().error, c.error) << c.name;
        EXPECT_FALSE(auth.state().isLoading) << c.name;
        EXPECT_FALSE(auth.state().token) << c.name;
    }
}

TEST_F(AuthNotifierTest, ProfileFailureAfterLoginKeepsTheTokenStored)
{
    AuthNotifier &auth = create();
    const QString token = tokenFor(9);
    // A token without any user data forces the profile request, which then fails. The login
    // reports failure, yet the token stays in both the state and the store.
    loginAnswers.push_back(ok({{QStringLiteral("access_token"), token}}));
    profileAnswers.push_back(refused(500, QStringLiteral("boom")));

    EXPECT_FALSE(await(auth.login(QStringLiteral("a@k.test"), QStringLiteral("pw"))));
    EXPECT_EQ(auth.state().error, QStringLiteral("登录失败：无法获取用户信息"));
    EXPECT_EQ(auth.state().token, token);
    EXPECT_FALSE(auth.state().user);
    EXPECT_EQ(store->getString(QStringLiteral("access_token")), token);
    EXPECT_TRUE(journal.contains(QStringLiteral("profile")));
}

TEST_F(AuthNotifierTest, RegistrationFetchesTheProfileWhenThePayloadHasNoUser)
{
    AuthNotifier &auth = create();
    registerAnswers.push_back(ok({{QStringLiteral("access_token"), tokenFor(11)}}));
    profileAnswers.push_back(ok(userJson(11, QStringLiteral("lan"))));

    EXPECT_TRUE(await(auth.register_(QStringLiteral("lan@k.test"), QStringLiteral("123456"), QStringLiteral("pw"),
                                     QStringLiteral("lan"))));
    EXPECT_EQ(auth.state().user->username, QStringLiteral("lan"));
    EXPECT_FALSE(journal.contains(QStringLiteral("ws disconnect"))) << "registration does not reset the channel first";

    // A refusal without a message falls back to the registration text, which differs from the
    // login one.
    registerAnswers.push_back(refused(400, std::nullopt));
    EXPECT_FALSE(await(auth.register_(QStringLiteral("x@k.test"), QStringLiteral("1"), QStringLiteral("pw"),
                                      QStringLiteral("x"))));
    EXPECT_EQ(auth.state().error, QStringLiteral("注册失败，请重试"));
}

TEST_F(AuthNotifierTest, TokenOfAnotherUserSwitchesTheIdentity)
{
    storeSession(tokenFor(7), QString::fromUtf8(QJsonDocument(userJson(7, QStringLiteral("mei"))).toJson()));
    create();
    ASSERT_EQ(localDb.currentUserId(), QStringLiteral("7"));
    // Leaves a marker in user 7's cache, with value 1, to be looked for after the switch.
    await(layer.write(QStringLiteral("feed:recommended:1"), QJsonValue(1)));
    ASSERT_TRUE(QFile::exists(databaseFile(QStringLiteral("7"))));
    journal.clear();

    // Setting the token on the client is the only trigger. The notifier notices the change itself,
    // compares the user named in the token with the open database, and switches from 7 to 8.
    ApiClient::setToken(tokenFor(8));
    settle();
    EXPECT_EQ(prefs.linesContaining(QStringLiteral("[AuthNotifier] token identity differs from local DB; resetting identity")).size(), 1);
    EXPECT_EQ(localDb.currentUserId(), QStringLiteral("8"));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("7"), QStringLiteral("8")}));
    EXPECT_TRUE(journal.contains(QStringLiteral("realtime cleared")));
    EXPECT_TRUE(QFile::exists(databaseFile(QStringLiteral("7")))) << "the old file stays on disk";
    // The fetcher returns 2 where the old entry held 1, so the result tells which source answered.
    // A 1 would mean that user 7's data had leaked into user 8's session.
    const QueryResult feed = await(layer.query(QStringLiteral("feed:recommended:1"), []() -> QCoro::Task<QJsonValue> {
        co_return QJsonValue(2);
    }));
    EXPECT_EQ(feed.data.toInt(), 2) << "the old user's cache is gone";

    journal.clear();
    // A different token string that still names user 8, so the comparison has to be made on the
    // user and not on the token text.
    ApiClient::setToken(tokenFor(8, QStringLiteral("other")));
    settle();
    EXPECT_FALSE(journal.contains(QStringLiteral("realtime cleared"))) << "same user: nothing to reset";
}

TEST_F(AuthNotifierTest, TwoSignOutsRunInFullOneAfterTheOther)
{
    storeSession(tokenFor(7), QString::fromUtf8(QJsonDocument(userJson(7, QStringLiteral("mei"))).toJson()));
    AuthNotifier &auth = create();
    ApiClient::navigatorKey().attach(&navigator);
    await(layer.write(QStringLiteral("feed:recommended:1"), QJsonValue(1)));
    ASSERT_TRUE(QFile::exists(databaseFile(QStringLiteral("7"))));
    journal.clear();

    // Both sign-outs begin before either is awaited. The state is checked in between to show that
    // the user appears signed out at once, while the slower clean-up is still to be awaited.
    QCoro::Task<> first = auth.logout();
    QCoro::Task<> second = auth.logout();
    EXPECT_EQ(auth.state(), AuthState::signedOut());
    await(std::move(first));
    await(std::move(second));

    EXPECT_EQ(navigator.routes, (QStringList{QStringLiteral("only /login"), QStringLiteral("only /login")}));
    // Two entries, like the two routes above, show that the second call is not merged into the
    // first.
    EXPECT_EQ(journal.count(QStringLiteral("push 0")), 2);
    EXPECT_EQ(journal.mid(0, 3), (QStringList{QStringLiteral("ws foreground=0"), QStringLiteral("ws disconnect"),
                                              QStringLiteral("push 0")}));
    EXPECT_FALSE(store->contains(QStringLiteral("access_token")));
    EXPECT_FALSE(store->contains(QStringLiteral("current_user_id")));
    EXPECT_FALSE(store->contains(QStringLiteral("current_user_json")));
    EXPECT_FALSE(ApiClient::token().has_value());
    // Unlike a switch to another user, which leaves the old file on disk, signing out removes it.
    EXPECT_FALSE(QFile::exists(databaseFile(QStringLiteral("7")))) << "sign-out deletes the user's database";
    EXPECT_TRUE(journal.contains(QStringLiteral("realtime cleared")));
}

TEST_F(AuthNotifierTest, NewerTokenDuringANonForcedEndStopsTheCleanUp)
{
    const QString oldToken = tokenFor(7);
    storeSession(oldToken, QString::fromUtf8(QJsonDocument(userJson(7, QStringLiteral("mei"))).toJson()));
    create();
    ApiClient::navigatorKey().attach(&navigator);
    await(layer.write(QStringLiteral("feed:recommended:1"), QJsonValue(1)));
    ASSERT_TRUE(QFile::exists(databaseFile(QStringLiteral("7"))));
    // Holds the ending session at its push call, which opens a window between the state change and
    // the removal of stored data.
    pushGate = Pending<void>();

    authExpired(QStringLiteral("auth_failed"));
    EXPECT_EQ(notifier->state(), AuthState::signedOut());
    const QString refreshed = tokenFor(7, QStringLiteral("refreshed"));
    // Written straight to the store, as if a refresh had finished meanwhile. It must happen before
    // the gate is completed, because the clean-up compares tokens after it resumes.
    await(store->setString(QStringLiteral("access_token"), refreshed));
    pushGate->complete();
    settle();

    EXPECT_EQ(prefs.linesContaining(QStringLiteral("[AuthNotifier] WS auth expired: auth_failed — clearing session")).size(), 1);
    // All that the clean-up would have removed is still there: the new token, the cached user and
    // the database. No route was pushed either, though the state stays signed out.
    EXPECT_EQ(store->getString(QStringLiteral("access_token")), refreshed);
    EXPECT_TRUE(store->contains(QStringLiteral("current_user_json")));
    EXPECT_TRUE(navigator.routes.isEmpty());
    EXPECT_EQ(notifier->state(), AuthState::signedOut());
    EXPECT_TRUE(QFile::exists(databaseFile(QStringLiteral("7"))));
}

TEST_F(AuthNotifierTest, UserUpdatesAreStored)
{
    storeSession(tokenFor(7), QString::fromUtf8(QJsonDocument(userJson(7, QStringLiteral("mei"))).toJson()));
    AuthNotifier &auth = create();

    // The user in the state is shared and constant, so a change is made on a copy and handed back
    // whole.
    User renamed = *auth.state().user;
    renamed.displayName = QStringLiteral("梅");
    auth.updateUser(renamed);
    EXPECT_EQ(auth.state().user->displayName, QStringLiteral("梅"));

    await(auth.synchronizeShowEmail(true));
    EXPECT_EQ(auth.state().user->showEmail, true);
    // Read after the second update, so the stored JSON must hold both changes: saving the email
    // setting must not lose the new display name.
    const QJsonObject stored =
        QJsonDocument::fromJson(store->getString(QStringLiteral("current_user_json"))->toUtf8()).object();
    EXPECT_EQ(stored.value(QStringLiteral("display_name")).toString(), QStringLiteral("梅"));
    EXPECT_TRUE(stored.value(QStringLiteral("show_email")).toBool());

    // The counter runs on across the cases, so the last column is a running total: 0, 0, then 1.
    int synchronized = 0;
    auto synchronize = [&](bool) -> QCoro::Task<> {
        ++synchronized;
        co_return;
    };
    // Synchronizing needs both a successful answer and a boolean setting. "yes" is text, so it is
    // skipped despite the success; the refused save is skipped despite its valid false; the third
    // case meets both conditions.
    const struct {
        QJsonObject settings;
        RawApiResponse answer;
        int synchronizedAfter;
    } privacyCases[] = {
        {{{QStringLiteral("show_email"), QStringLiteral("yes")}}, ok({}), 0},
        {{{QStringLiteral("show_email"), false}}, refused(500, std::nullopt), 0},
        {{{QStringLiteral("show_email"), false}}, ok({}), 1},
    };
    for (const auto &c : privacyCases) {
        const RawApiResponse answer = c.answer;
        const RawApiResponse response = await(savePrivacyAndSynchronizeEmail(
            c.settings, [answer](QJsonObject) -> QCoro::Task<RawApiResponse> { co_return answer; }, synchronize));
        EXPECT_EQ(response.success, c.answer.success);
        EXPECT_EQ(synchronized, c.synchronizedAfter);
    }
}

TEST_F(AuthNotifierTest, ShowEmailWithoutAUserDoesNothing)
{
    AuthNotifier &auth = create();
    // With no user there is nothing to attach the setting to, so the call must finish quietly and
    // must not write a user record.
    await(auth.synchronizeShowEmail(true));
    EXPECT_FALSE(auth.state().user);
    EXPECT_FALSE(store->contains(QStringLiteral("current_user_json")));
}

TEST_F(AuthNotifierTest, ProviderRestoresFromTheInjectedStoreAndServices)
{
    const QString token = tokenFor(7);
    storeSession(token, QString::fromUtf8(QJsonDocument(userJson(7, QStringLiteral("mei"))).toJson()));
    {
        // The inner scope ends this container before the real one is built. The final journal
        // check also shows that the failed read made no service calls.
        ProviderContainer withoutServices({preferencesProvider.overrideWithValue(store)});
        EXPECT_THROW(withoutServices.read(authProvider), AuthServicesMissing);
    }
    ProviderContainer container(
        {preferencesProvider.overrideWithValue(store), authServicesProvider.overrideWithValue(services())});
    // The state is copied before the event loop runs, so the restored user and token have to be
    // present as soon as the provider is first read. Only the follow-up work may come later.
    const AuthState restored = container.read(authProvider);
    settle();
    ASSERT_TRUE(restored.isSignedIn());
    EXPECT_EQ(restored.token, token);
    EXPECT_EQ(journal, QStringList{QStringLiteral("push 1")});
}

TEST(AuthNotifierErrors, UserFriendlyErrorTable)
{
    // The rows also fix which rule wins. "Connection TIMEOUT" fits both the network and the
    // timeout rule and must give the network message, while "timeout after 10s" gives the timeout
    // one. Text that matches nothing, such as "weird", gets the general message.
    const struct {
        const char *error;
        const char *message;
    } cases[] = {
        {"SocketException: refused", "网络连接失败，请检查网络后重试"},
        {"Connection TIMEOUT", "网络连接失败，请检查网络后重试"},
        {"timeout after 10s", "请求超时，请检查网络后重试"},
        {"TLS handshake failed", "连接安全验证失败，请重试"},
        {"HTTP 404", "服务暂时不可用，请稍后重试"},
        {"Internal Server Error", "服务器繁忙，请稍后重试"},
        {"weird", "操作失败，请稍后重试"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AuthNotifier::_userFriendlyError(QString::fromUtf8(c.error)), QString::fromUtf8(c.message)) << c.error;
}

TEST(AuthNotifierErrors, ExtractUserFromPayloadShapes)
{
    // Without any id the result is empty, which is what sends a login on to the profile request.
    EXPECT_FALSE(AuthNotifier::_extractUser({{QStringLiteral("access_token"), QStringLiteral("t")}}));
    EXPECT_EQ(AuthNotifier::_extractUser({{QStringLiteral("user_id"), 5}})->id, 5);
    // When both keys are present, id wins over user_id: 6 and not 5.
    EXPECT_EQ(AuthNotifier::_extractUser({{QStringLiteral("id"), 6}, {QStringLiteral("user_id"), 5}})->id, 6);
    const std::optional<User> nested = AuthNotifier::_extractUser({{QStringLiteral("user"), userJson(4, QStringLiteral("q"))}});
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->username, QStringLiteral("q"));
}

TEST(AuthStateValue, CopyWithAndIdentityEquality)
{
    auto user = std::make_shared<const User>(User{});
    const AuthState a = AuthState::signedOut().copyWith({.user = user, .token = QStringLiteral("t"), .error = QStringLiteral("e"),
                                                         .requiresEmailCode = true});
    // An empty change keeps every field, so leaving a field out means "unchanged". Setting
    // something back to nothing therefore needs its own clear flag, and that flag wins even when a
    // new value is passed with it.
    EXPECT_EQ(a.copyWith({}), a);
    EXPECT_FALSE(a.copyWith({.error = QStringLiteral("x"), .clearError = true}).error);
    EXPECT_FALSE(a.copyWith({.requiresEmailCode = true, .clearRequiresEmailCode = true}).requiresEmailCode);
    // Both users are default-built and equal in content but are separate objects, so replacing a
    // user with an identical copy counts as a state change.
    const AuthState sameValueOtherObject = a.copyWith({.user = std::make_shared<const User>(User{})});
    EXPECT_NE(sameValueOtherObject, a) << "users compare by identity";
    // Equal states must hash alike, or lookups in hashed containers would miss them.
    EXPECT_EQ(qHash(a.copyWith({})), qHash(a));
}

} // namespace
