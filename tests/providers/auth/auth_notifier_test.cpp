#include "providers/auth/auth_notifier.h"
#include "providers/auth/auth_provider.h"
#include "providers/preferences_provider.h"

#include "platform/providers/provider_container.h"

#include "auth_backend_fixture.h"
#include "platform/secrets/scripted_secret_store.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>

using testing_support::await;
using testing_support::waitUntil;

// Reads error texts and sign-in payloads as the notifier does.
class AuthNotifierErrors : public testing::Test {
protected:
    static QString userFriendlyError(const QString &error) { return AuthNotifier::_userFriendlyError(error); }
    static std::optional<User> extractUser(const QJsonObject &payload) { return AuthNotifier::_extractUser(payload); }
};

namespace {

const QString kAccessToken = QStringLiteral("access_token");
const QString kCurrentUserId = QStringLiteral("current_user_id");
const QString kCurrentUserJson = QStringLiteral("current_user_json");

QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

FakeReply refusal(int status, const QString &detail)
{
    return FakeReply::json(QJsonObject{{QStringLiteral("detail"), detail}}, status);
}

using AuthNotifierTest = AuthBackendTest;

// Signed out, with the message the sign-in page shows and the address it
// fills in: the session of user 7 ended without the user asking (its refresh
// was refused, the account disabled).
AuthState endedByItself()
{
    AuthState ended = AuthState::signedOut().copyWith({.error = QStringLiteral("登录已失效，请重新登录")});
    ended.expiredAccountEmail = FakeRecords::user(7).value("email").toString();
    return ended;
}

TEST_F(AuthNotifierTest, RestoreWithoutAUsableTokenIsSignedOut)
{
    for (const QString &stored : {QString(), QStringLiteral("")}) {
        if (stored.isNull())
            await(store->remove(kAccessToken));
        else
            await(store->setString(kAccessToken, stored));
        AuthNotifier &auth = create();
        EXPECT_EQ(auth.state(), AuthState::signedOut());
        EXPECT_FALSE(ApiClient::token().has_value());
        EXPECT_FALSE(journal.contains(QStringLiteral("push 1")));
        EXPECT_TRUE(opened.isEmpty());
    }
}

TEST_F(AuthNotifierTest, RestoreWithUserOpensItsDatabaseAndSendsTheStoredToken)
{
    const QString token = issueToken(7);
    storeSession(token, QStringLiteral("7"), jsonText(FakeRecords::user(7)));
    AuthNotifier &auth = create();

    ASSERT_TRUE(auth.state().user);
    EXPECT_EQ(auth.state().user->username, QStringLiteral("user7"));
    EXPECT_EQ(auth.state().token, token);
    EXPECT_EQ(journal, (QStringList{QStringLiteral("realtime owner 7"), QStringLiteral("push 1")}))
        << "the channel's store is handed to the token's user before the token is set";
    EXPECT_EQ(opened, QStringList{QStringLiteral("7")})
        << "the restore opens the database once, not through the token hook";
    EXPECT_EQ(cached(QStringLiteral("user:7:profile")).toObject().value(QStringLiteral("username")).toString(),
              QStringLiteral("user7"));

    EXPECT_TRUE(await(AuthService::instance().getProfile()).success);
    EXPECT_EQ(sentToken("GET", QStringLiteral("/auth/profile")), token);
}

TEST_F(AuthNotifierTest, RestoreWithMissingOrDamagedCachedUserKeepsTheTokenOnly)
{
    const struct {
        const char *name;
        std::function<QCoro::Task<>(PreferencesStore &)> damage;
        std::optional<QString> logLine;
    } cases[] = {
        {"not JSON", [](PreferencesStore &s) { return s.setString(kCurrentUserJson, QStringLiteral("{not json")); },
         QStringLiteral("[AuthNotifier] Failed to parse cached user: ")},
        {"not an object", [](PreferencesStore &s) { return s.setString(kCurrentUserJson, QStringLiteral("[7]")); },
         QStringLiteral("[AuthNotifier] Failed to parse cached user: ")},
        {"mistyped field",
         [](PreferencesStore &s) { return s.setString(kCurrentUserJson, QStringLiteral(R"({"id":7,"username":5})")); },
         QStringLiteral("[AuthNotifier] Failed to parse cached user: ")},
        {"user id of another type", [](PreferencesStore &s) { return s.setInt(kCurrentUserId, 7); },
         QStringLiteral("[AuthNotifier] restoreFromPrefs error: ")},
    };
    const QString token = issueToken(7);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prefs.log.clear();
        storeSession(token, QStringLiteral("7"), jsonText(FakeRecords::user(7)));
        await(c.damage(*store));

        AuthNotifier &auth = create();
        EXPECT_FALSE(auth.state().user);
        EXPECT_EQ(auth.state().token, token);
        EXPECT_FALSE(auth.state().isLoading);
        EXPECT_EQ(ApiClient::token(), token);
        if (c.logLine) {
            EXPECT_EQ(logged(*c.logLine), 1);
        } else {
            EXPECT_TRUE(prefs.log.filter(QStringLiteral("[AuthNotifier]")).isEmpty())
                << prefs.log.join('\n').toStdString();
        }
        EXPECT_TRUE(opened.isEmpty()) << "no cache database is opened by the restore";
    }
}

// What a sign-out leaves when the secret store refuses to forget the token.
TEST_F(AuthNotifierTest, ATokenLeftWithoutItsUserIsNoSessionAndIsRemoved)
{
    const QString token = issueToken(7);
    await(store->setString(kAccessToken, token));
    await(store->setString(kCurrentUserJson, jsonText(FakeRecords::user(7))));

    AuthNotifier &auth = create();
    EXPECT_EQ(auth.state(), AuthState::signedOut());
    EXPECT_FALSE(ApiClient::token().has_value());
    EXPECT_TRUE(journal.isEmpty()) << "neither the channel's store nor the push binding hears of it";
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(waitUntil([this] { return !store->contains(kAccessToken); }));
    EXPECT_FALSE(store->contains(kCurrentUserJson));
}

TEST_F(AuthNotifierTest, LoginKeepsTheTokenSecretAndOpensTheUsersDatabase)
{
    AuthNotifier &auth = create();

    EXPECT_TRUE(await(auth.login(QStringLiteral("mei@k.test"), QStringLiteral("pw"))));
    settle();
    const AuthState &state = auth.state();
    ASSERT_TRUE(state.isSignedIn());
    EXPECT_EQ(state.user->id, 1);
    EXPECT_EQ(state.user->email, QStringLiteral("mei@k.test"));
    EXPECT_FALSE(state.isLoading);
    EXPECT_FALSE(state.error);
    const QString token = *state.token;
    EXPECT_EQ(ApiClient::token(), token);

    const RecordedRequest sent = backend.requestsTo("POST", QStringLiteral("/auth/login")).constLast();
    EXPECT_EQ(sent.json(), (QJsonObject{{QStringLiteral("email"), QStringLiteral("mei@k.test")},
                                        {QStringLiteral("password"), QStringLiteral("pw")}}));
    EXPECT_TRUE(backend.requestsTo("GET", QStringLiteral("/auth/profile")).isEmpty()) << "the payload carried the user";

    QFile prefsFile(prefs.dir.filePath(QStringLiteral("prefs.json")));
    ASSERT_TRUE(prefsFile.open(QIODevice::ReadOnly));
    EXPECT_FALSE(prefsFile.readAll().contains(token.toUtf8())) << "the token never reaches the preferences file";
    const std::shared_ptr<PreferencesStore> reopened = prefs.open();
    EXPECT_EQ(reopened->getString(kAccessToken), token);
    EXPECT_EQ(reopened->getString(kCurrentUserId), QStringLiteral("1"));

    EXPECT_EQ(localDb.currentUserId(), QStringLiteral("1"));
    EXPECT_TRUE(layer.hasDatabase());
    EXPECT_EQ(cached(QStringLiteral("user:1:profile")).toObject().value(QStringLiteral("email")).toString(),
              QStringLiteral("mei@k.test"));
    EXPECT_EQ(journal.mid(0, 2), (QStringList{QStringLiteral("ws disconnect"), QStringLiteral("realtime owner 1")}));
    EXPECT_TRUE(journal.contains(QStringLiteral("push 1")));
}

// The demand for a code is the address's it was made for: a refusal of
// another address leaves it, a plain refusal of that address lifts it.
TEST_F(AuthNotifierTest, ACodeDemandBelongsToTheAddressItWasMadeFor)
{
    backend.route("POST", QStringLiteral("/auth/login"), [](const RecordedRequest &request) {
        if (request.json().value(QStringLiteral("email")).toString() == QLatin1String("locked@k.test")
            && request.json().value(QStringLiteral("email_code")).toString().isEmpty())
            return refusal(429, QStringLiteral("登录失败次数过多，请输入邮箱验证码"));
        return refusal(401, QStringLiteral("邮箱或密码错误"));
    });
    AuthNotifier &auth = create();
    EXPECT_FALSE(await(auth.login(QStringLiteral("locked@k.test"), QStringLiteral("pw"))));
    EXPECT_TRUE(auth.state().requiresEmailCode);
    EXPECT_EQ(auth.state().emailCodeAddress, QStringLiteral("locked@k.test"));

    EXPECT_FALSE(await(auth.login(QStringLiteral("other@k.test"), QStringLiteral("pw"))));
    EXPECT_TRUE(auth.state().requiresEmailCode) << "another address's refusal leaves the demand";
    EXPECT_EQ(auth.state().emailCodeAddress, QStringLiteral("locked@k.test"));

    EXPECT_FALSE(await(auth.login(QStringLiteral(" LOCKED@k.test"), QStringLiteral("pw"), QStringLiteral("123456"))));
    EXPECT_FALSE(auth.state().requiresEmailCode) << "the same address, refused without the lock-out text";
    EXPECT_FALSE(auth.state().emailCodeAddress.has_value());
}

TEST_F(AuthNotifierTest, TooManyFailuresDemandsACodeUntilSignInSucceeds)
{
    // Without a code the server refuses with its lock-out text; the code
    // "000000" hits its rate limit, any other code signs in.
    const FakeBackend::Handler signIn = signInAnswer(backend, 1);
    backend.route("POST", QStringLiteral("/auth/login"), [signIn](const RecordedRequest &request) {
        const QString code = request.json().value(QStringLiteral("email_code")).toString();
        if (code.isEmpty())
            return refusal(429, QStringLiteral("登录失败次数过多，请输入邮箱验证码"));
        if (code == QLatin1String("000000"))
            return refusal(429, QStringLiteral("请求过于频繁"));
        return signIn(request);
    });
    AuthNotifier &auth = create();
    const QString email = QStringLiteral("a@k.test");
    const QString password = QStringLiteral("pw");

    EXPECT_FALSE(await(auth.login(email, password)));
    EXPECT_TRUE(auth.state().requiresEmailCode);
    EXPECT_FALSE(auth.state().isLoading);
    EXPECT_EQ(auth.state().error, QStringLiteral("登录失败次数过多，请输入邮箱验证码"));

    EXPECT_FALSE(await(auth.login(email, password, QStringLiteral("000000"))));
    EXPECT_FALSE(auth.state().requiresEmailCode) << "a refusal without that text clears the demand";
    EXPECT_EQ(auth.state().error, QStringLiteral("请求过于频繁"));

    EXPECT_FALSE(await(auth.login(email, password)));
    ASSERT_TRUE(auth.state().requiresEmailCode);
    EXPECT_TRUE(await(auth.login(email, password, QStringLiteral("654321"))));
    EXPECT_FALSE(auth.state().requiresEmailCode);
    EXPECT_FALSE(auth.state().error);
    EXPECT_TRUE(auth.state().isSignedIn());
    EXPECT_EQ(backend.requestsTo("POST", QStringLiteral("/auth/login"))
                  .constLast()
                  .json()
                  .value(QStringLiteral("email_code"))
                  .toString(),
              QStringLiteral("654321"));
}

TEST_F(AuthNotifierTest, RefusedSignInsEndWithAMessageAndNothingStored)
{
    const struct {
        const char *name;
        FakeReply answer;
        QString error;
    } cases[] = {
        {"refused with a reason", refusal(401, QStringLiteral("邮箱或密码错误")), QStringLiteral("邮箱或密码错误")},
        {"technical reason", refusal(500, QStringLiteral("Traceback (most recent call last): KeyError")),
         QStringLiteral("登录失败，请重试")},
        {"no token", FakeReply::json(QJsonObject{{QStringLiteral("user"), FakeRecords::user(3)}}),
         QStringLiteral("登录失败：服务器未返回 token")},
    };
    AuthNotifier &auth = create();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.route("POST", QStringLiteral("/auth/login"), c.answer);
        EXPECT_FALSE(await(auth.login(QStringLiteral("a@k.test"), QStringLiteral("pw"))));
        EXPECT_EQ(auth.state().error, c.error);
        EXPECT_FALSE(auth.state().isLoading);
        EXPECT_FALSE(auth.state().token);
        EXPECT_FALSE(store->contains(kAccessToken));
        EXPECT_FALSE(ApiClient::token().has_value());
    }

    // A connection dropped without an answer: the user reads the page's own sentence, not the transport's.
    backend.route("POST", QStringLiteral("/auth/login"), FakeReply::dropped());
    EXPECT_FALSE(await(auth.login(QStringLiteral("a@k.test"), QStringLiteral("pw"))));
    EXPECT_FALSE(auth.state().isLoading);
    EXPECT_EQ(auth.state().error, QStringLiteral("登录失败，请重试"));
}

TEST_F(AuthNotifierTest, ProfileFailureAfterLoginKeepsTheTokenStored)
{
    const QString token = issueToken(9);
    backend.route("POST", QStringLiteral("/auth/login"), FakeReply::json(QJsonObject{{kAccessToken, token}}));
    backend.route("GET", QStringLiteral("/auth/profile"), refusal(500, QStringLiteral("boom")));
    AuthNotifier &auth = create();

    EXPECT_FALSE(await(auth.login(QStringLiteral("a@k.test"), QStringLiteral("pw"))));
    EXPECT_EQ(auth.state().error, QStringLiteral("登录失败：无法获取用户信息"));
    EXPECT_FALSE(auth.state().isLoading);
    EXPECT_EQ(auth.state().token, token);
    EXPECT_FALSE(auth.state().user);
    EXPECT_EQ(store->getString(kAccessToken), token);
    EXPECT_EQ(sentToken("GET", QStringLiteral("/auth/profile")), token)
        << "the profile is asked for with the new token";
}

TEST_F(AuthNotifierTest, RegistrationFetchesTheProfileWhenThePayloadHasNoUser)
{
    backend.route("POST", QStringLiteral("/auth/register"),
                  FakeReply::json(QJsonObject{{kAccessToken, issueToken(1)}}));
    AuthNotifier &auth = create();

    EXPECT_TRUE(await(auth.register_(QStringLiteral("lan@k.test"), QStringLiteral("123456"), QStringLiteral("pw"),
                                     QStringLiteral("lan"))));
    ASSERT_TRUE(auth.state().isSignedIn());
    EXPECT_EQ(auth.state().user->username, QStringLiteral("user1"));
    EXPECT_EQ(backend.requestsTo("POST", QStringLiteral("/auth/register")).constLast().json(),
              (QJsonObject{{QStringLiteral("username"), QStringLiteral("lan")},
                           {QStringLiteral("email"), QStringLiteral("lan@k.test")},
                           {QStringLiteral("password"), QStringLiteral("pw")},
                           {QStringLiteral("email_code"), QStringLiteral("123456")}}));
    EXPECT_EQ(backend.requestsTo("GET", QStringLiteral("/auth/profile")).size(), 1);
    EXPECT_FALSE(journal.contains(QStringLiteral("ws disconnect"))) << "registration does not reset the channel first";

    backend.route("POST", QStringLiteral("/auth/register"), refusal(400, QStringLiteral("Internal exception")));
    EXPECT_FALSE(await(
        auth.register_(QStringLiteral("x@k.test"), QStringLiteral("1"), QStringLiteral("pw"), QStringLiteral("x"))));
    EXPECT_EQ(auth.state().error, QStringLiteral("注册失败，请重试"));
    EXPECT_FALSE(auth.state().isLoading);
}

TEST_F(AuthNotifierTest, NewSessionWithoutAUserNeverKeepsThePreviousUser)
{
    restoreSignedIn(7);
    const QString token = issueToken(9);
    backend.route("POST", QStringLiteral("/auth/register"), FakeReply::json(QJsonObject{{kAccessToken, token}}));
    backend.route("GET", QStringLiteral("/auth/profile"), refusal(500, QStringLiteral("boom")));

    EXPECT_FALSE(await(notifier->register_(QStringLiteral("b@k.test"), QStringLiteral("123456"), QStringLiteral("pw"),
                                           QStringLiteral("b"))));
    settle();
    EXPECT_EQ(notifier->state().error, QStringLiteral("注册失败：无法获取用户信息"));
    EXPECT_EQ(notifier->state().token, token);
    EXPECT_FALSE(notifier->state().user) << "user 7 must not be paired with user 9's token";
    EXPECT_EQ(store->getString(kCurrentUserId), QStringLiteral("7")) << "nothing of user 9 was saved";
    EXPECT_EQ(localDb.currentUserId(), QStringLiteral("9")) << "the token's user owns the open database";
}

TEST_F(AuthNotifierTest, RefreshedTokenOfAnotherUserSwitchesTheIdentity)
{
    restoreSignedIn(7);
    ASSERT_TRUE(databaseOpen(QStringLiteral("7")));
    auto nextUser = std::make_shared<qint64>(8);
    auto serial = std::make_shared<int>(0);
    backend.route("POST", QStringLiteral("/auth/refresh"), [this, nextUser, serial](const RecordedRequest &) {
        return FakeReply::json(QJsonObject{{kAccessToken, issueToken(*nextUser, ++*serial)}});
    });
    backend.requireTokens({});
    journal.clear();

    EXPECT_TRUE(await(ApiClient::instance().get(QStringLiteral("/roles"))).success);
    settle();
    EXPECT_EQ(sentToken("GET", QStringLiteral("/roles")), FakeRecords::accessToken(8, 1));
    EXPECT_EQ(logged(QStringLiteral("[AuthNotifier] token identity differs from local DB; resetting identity")), 1);
    EXPECT_EQ(localDb.currentUserId(), QStringLiteral("8"));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("7"), QStringLiteral("8")}));
    // The switch closes the old database in the background.
    EXPECT_TRUE(waitUntil([this] { return !databaseOpen(QStringLiteral("7")); }))
        << "the old user's database is closed";
    EXPECT_TRUE(QFile::exists(databaseFile(QStringLiteral("7")))) << "the old file stays on disk";
    EXPECT_TRUE(cached(QStringLiteral("feed:recommended:1")).isNull()) << "the old user's cache is gone";
    EXPECT_TRUE(outboxEmpty());

    // A new token of the same user leaves everything in place.
    await(outbox.insertPending(QStringLiteral("c-2"), QStringLiteral("{}"), 2000));
    backend.requireTokens({});
    EXPECT_TRUE(await(ApiClient::instance().get(QStringLiteral("/roles"))).success);
    settle();
    EXPECT_EQ(sentToken("GET", QStringLiteral("/roles")), FakeRecords::accessToken(8, 2));
    EXPECT_EQ(logged(QStringLiteral("token identity differs")), 1);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("7"), QStringLiteral("8")}));
    EXPECT_EQ(await(outbox.getPendingCount()), 1);
}

// The session ends with the token it holds: after a refresh that is the new one, so a later
// expiry that cannot be refreshed still signs out in full instead of taking the stored new
// token for a newer session.
TEST_F(AuthNotifierTest, ARefreshedTokenBecomesTheSessionsAndALaterExpiryStillEndsIt)
{
    restoreSignedIn(7);
    ApiClient::navigatorKey().attach(&navigator);
    backend.route("POST", QStringLiteral("/auth/refresh"), [this](const RecordedRequest &) {
        return FakeReply::json(QJsonObject{{kAccessToken, issueToken(7, 2)}});
    });
    backend.requireTokens({});

    EXPECT_TRUE(await(ApiClient::instance().get(QStringLiteral("/roles"))).success);
    settle();
    const QString renewed = FakeRecords::accessToken(7, 2);
    ASSERT_EQ(ApiClient::token(), renewed);
    EXPECT_EQ(notifier->state().token, renewed);
    EXPECT_TRUE(notifier->state().isSignedIn());
    EXPECT_EQ(notifier->state().user->id, 7);

    backend.route("POST", QStringLiteral("/auth/refresh"), refusal(401, QStringLiteral("Token expired")));
    backend.requireTokens({});
    EXPECT_FALSE(await(ApiClient::instance().get(QStringLiteral("/roles"))).success);
    ASSERT_TRUE(waitUntil([this] { return !navigator.routes.isEmpty(); }));
    settle();
    EXPECT_EQ(navigator.routes, QStringList{QStringLiteral("only /login")});
    EXPECT_EQ(notifier->state(), endedByItself());
    EXPECT_FALSE(ApiClient::token().has_value());
    for (const QString &key : {kAccessToken, kCurrentUserId, kCurrentUserJson})
        EXPECT_FALSE(store->contains(key)) << key.toStdString();
}

TEST_F(AuthNotifierTest, TwoSignOutsRunInFullOneAfterTheOther)
{
    restoreSignedIn(7);
    ApiClient::navigatorKey().attach(&navigator);
    ASSERT_TRUE(QFile::exists(databaseFile(QStringLiteral("7"))));
    journal.clear();

    pushGate = Pending<void>();
    QCoro::Task<> first = notifier->logout();
    QCoro::Task<> second = notifier->logout();
    EXPECT_EQ(notifier->state(), AuthState::signedOut());
    settle();
    EXPECT_EQ(journal.count(QStringLiteral("push 0")), 1) << "the second end waits for the first";
    EXPECT_EQ(navigator.routes, QStringList{QStringLiteral("only /login")})
        << "the sign-in page shows at once, the clean-up behind it";
    pushGate->complete();
    await(std::move(first));
    await(std::move(second));
    settle();

    EXPECT_EQ(navigator.routes, (QStringList{QStringLiteral("only /login"), QStringLiteral("only /login")}));
    EXPECT_EQ(journal.count(QStringLiteral("push 0")), 2);
    EXPECT_EQ(journal.mid(0, 3), (QStringList{QStringLiteral("ws foreground=0"), QStringLiteral("ws disconnect"),
                                              QStringLiteral("push 0")}));
    for (const QString &key : {kAccessToken, kCurrentUserId, kCurrentUserJson})
        EXPECT_FALSE(store->contains(key)) << key.toStdString();
    EXPECT_FALSE(ApiClient::token().has_value());
    EXPECT_FALSE(databaseOpen(QStringLiteral("7")));
    EXPECT_TRUE(QFile::exists(databaseFile(QStringLiteral("7")))) << "it keeps the messages the user never sent";
    EXPECT_EQ(await(outbox.getPendingCount()), 1) << "unsent messages stay with their account";
}

// A message typed and never sent belongs to its account: the sign-out keeps it
// (and nothing else of the cache) for that account's next sign-in; only the
// deletion of the account takes it, with the account's unsent sends in the
// channel's outbox and none of another account's.
TEST_F(AuthNotifierTest, UnsentMessagesOutliveTheSignOutUntilTheAccountIsDeleted)
{
    restoreSignedIn(1);
    await(outbox.claimFor(QStringLiteral("2")));
    await(outbox.insertPending(QStringLiteral("c-of-2"), QStringLiteral("{}"), 2000));
    await(outbox.claimFor(QStringLiteral("1")));
    Message unsent;
    unsent.id = 1'700'000'000'001;
    unsent.conversationId = 5;
    unsent.senderId = 1;
    unsent.content = QStringLiteral("服务器还没收到");
    unsent.status = QStringLiteral("sending");
    Message sent = unsent;
    sent.id = 90;
    sent.status = QStringLiteral("sent");
    await(localDb.insertMessages({unsent, sent}));

    await(notifier->logout());
    EXPECT_FALSE(databaseOpen(QStringLiteral("1")));
    EXPECT_TRUE(await(notifier->login(QStringLiteral("mei@k.test"), QStringLiteral("pw"))));
    settle();
    const QList<Message> kept = await(localDb.getMessages(5, 10));
    ASSERT_EQ(kept.size(), 1) << "the sent message went with the rest of the cache";
    EXPECT_EQ(kept[0].id, unsent.id);
    EXPECT_EQ(kept[0].status, QStringLiteral("sending"));
    EXPECT_TRUE(cached(QStringLiteral("feed:recommended:1")).isNull());
    EXPECT_EQ(await(outbox.getPendingCount()), 1) << "its unsent send waits in the outbox too";

    await(notifier->endDeletedAccount());
    EXPECT_FALSE(QFile::exists(databaseFile(QStringLiteral("1"))));
    EXPECT_TRUE(journal.contains(QStringLiteral("realtime erase 1")));
    await(outbox.claimFor(QStringLiteral("2")));
    EXPECT_EQ(await(outbox.getPendingCount()), 1) << "another account's unsent send stays";
}

TEST_F(AuthNotifierTest, SignOutEndsOnTheLoginPageWhenAStoredKeyCannotBeRemoved)
{
    const struct {
        const char *name;
        std::function<void(ScriptedSecretStore &secrets, const QString &prefsFile)> breakStore;
        QStringList unremovable;
    } cases[] =
        {
            {"secret store refuses",
             [](ScriptedSecretStore &secrets, const QString &) { secrets.failWrites = true; },
             {kAccessToken}},
            {"preferences file cannot be written",
             [](ScriptedSecretStore &, const QString &prefsFile) {
        QFile::remove(prefsFile);
        QDir().mkpath(prefsFile);
             },
             {kCurrentUserId, kCurrentUserJson}},
    };
    ApiClient::navigatorKey().attach(&navigator);
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString prefsFile = prefs.dir.filePath(QStringLiteral("prefs_%1.json").arg(++round));
        auto secrets = std::make_shared<ScriptedSecretStore>();
        store = await(PreferencesStore::open(prefsFile, secrets));
        ApiClient::setPreferences(store);
        restoreSignedIn(7);
        navigator.routes.clear();
        prefs.log.clear();
        c.breakStore(*secrets, prefsFile);

        EXPECT_NO_THROW(await(notifier->logout()));
        EXPECT_EQ(navigator.routes, QStringList{QStringLiteral("only /login")});
        for (const QString &key : {kAccessToken, kCurrentUserId, kCurrentUserJson}) {
            if (c.unremovable.contains(key))
                EXPECT_EQ(logged(QStringLiteral("[AuthNotifier] could not remove \"") + key
                                 + QStringLiteral("\" at sign-out: ")),
                          1)
                    << key.toStdString();
            else
                EXPECT_FALSE(store->contains(key)) << key.toStdString() << " is removed all the same";
        }
        EXPECT_EQ(notifier->state(), AuthState::signedOut());
        EXPECT_FALSE(ApiClient::token().has_value());
    }
}

TEST_F(AuthNotifierTest, TokenRefreshedDuringANonForcedEndStopsTheCleanUp)
{
    restoreSignedIn(7);
    ApiClient::navigatorKey().attach(&navigator);
    backend.requireTokens({});
    pushGate = Pending<void>();

    // The API client announces the end (an "ACCOUNT_DISABLED" answer, say)
    // while another request of the same token is still on its way.
    ApiClient::onSessionExpired();
    EXPECT_EQ(notifier->state(), endedByItself());
    // A request still in flight with the old token is refused and refreshes it.
    EXPECT_TRUE(await(ApiClient::instance().get(QStringLiteral("/roles"))).success);
    const std::optional<QString> refreshed = store->getString(kAccessToken);
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(sentToken("GET", QStringLiteral("/roles")), *refreshed);
    pushGate->complete();
    settle();

    EXPECT_EQ(logged(QStringLiteral("[AuthNotifier] HTTP token refresh failed — logging out")), 1);
    EXPECT_EQ(store->getString(kAccessToken), refreshed);
    EXPECT_EQ(ApiClient::token(), refreshed);
    EXPECT_TRUE(store->contains(kCurrentUserJson));
    EXPECT_TRUE(navigator.routes.isEmpty());
    EXPECT_EQ(notifier->state(), endedByItself());
    EXPECT_TRUE(QFile::exists(databaseFile(QStringLiteral("7"))));
    EXPECT_FALSE(outboxEmpty());
}

TEST_F(AuthNotifierTest, RefusedChannelAuthenticationRenewsTheTokenAndReconnects)
{
    restoreSignedIn(7);
    ApiClient::navigatorKey().attach(&navigator);
    auto serial = std::make_shared<int>(1);
    backend.route("POST", QStringLiteral("/auth/refresh"), [this, serial](const RecordedRequest &) {
        return FakeReply::json(QJsonObject{{kAccessToken, issueToken(7, ++*serial)}});
    });
    const auto refreshes = [this] { return backend.requestsTo("POST", QStringLiteral("/auth/refresh")).size(); };
    journal.clear();

    // The refused "auth" and the server's closing of the socket arrive together: one refresh serves both.
    authExpired(QStringLiteral("token expired"));
    authExpired(QStringLiteral("code=4001: token expired"));
    ASSERT_TRUE(waitUntil([this] { return journal.contains(QStringLiteral("ws connect")); }));
    settle();
    const QString renewed = FakeRecords::accessToken(7, 2);
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(ApiClient::token(), renewed);
    EXPECT_EQ(store->getString(kAccessToken), renewed);
    EXPECT_EQ(logged(QStringLiteral("[AuthNotifier] WS auth expired: token expired — refreshing token")), 1);
    EXPECT_TRUE(notifier->state().isSignedIn());
    EXPECT_TRUE(navigator.routes.isEmpty());
    EXPECT_TRUE(databaseOpen(QStringLiteral("7")));
    EXPECT_TRUE(QFile::exists(databaseFile(QStringLiteral("7"))));
    EXPECT_EQ(cached(QStringLiteral("feed:recommended:1")).toInt(), 1);
    EXPECT_FALSE(outboxEmpty());

    // Refused again with the renewed token before ever connecting: no refresh loop.
    authExpired(QStringLiteral("token expired"));
    settle();
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(logged(QStringLiteral("[AuthNotifier] WS auth refused again after a token refresh")), 1);
    EXPECT_TRUE(notifier->state().isSignedIn());

    // Once the channel has connected with it, a later refusal renews again.
    connectionChanged(true);
    authExpired(QStringLiteral("token expired"));
    EXPECT_TRUE(waitUntil([] { return ApiClient::token() == FakeRecords::accessToken(7, 3); }));
    EXPECT_EQ(refreshes(), 2);
}

TEST_F(AuthNotifierTest, RefusedChannelAuthenticationEndsTheSessionOnceWhenTheRefreshFails)
{
    restoreSignedIn(7);
    ApiClient::navigatorKey().attach(&navigator);
    backend.route("POST", QStringLiteral("/auth/refresh"), refusal(401, QStringLiteral("Token expired")));
    journal.clear();

    authExpired(QStringLiteral("token expired"));
    authExpired(QStringLiteral("code=4001: token expired"));
    ASSERT_TRUE(waitUntil([this] { return !navigator.routes.isEmpty(); }));
    settle();
    EXPECT_EQ(navigator.routes, QStringList{QStringLiteral("only /login")});
    EXPECT_EQ(logged(QStringLiteral("[AuthNotifier] HTTP token refresh failed — logging out")), 1);
    EXPECT_EQ(notifier->state(), endedByItself());
    EXPECT_FALSE(ApiClient::token().has_value());
    for (const QString &key : {kAccessToken, kCurrentUserId, kCurrentUserJson})
        EXPECT_FALSE(store->contains(key)) << key.toStdString();
    EXPECT_FALSE(journal.contains(QStringLiteral("ws connect")));
}

TEST_F(AuthNotifierTest, RefusedRefreshLeavesTheCachesUntilTheNextSignIn)
{
    restoreSignedIn(7);
    ApiClient::navigatorKey().attach(&navigator);
    backend.route("POST", QStringLiteral("/auth/refresh"), refusal(401, QStringLiteral("Token expired")));
    backend.requireTokens({});

    EXPECT_FALSE(await(ApiClient::instance().get(QStringLiteral("/roles"))).success);
    settle();
    EXPECT_EQ(logged(QStringLiteral("[AuthNotifier] HTTP token refresh failed — logging out")), 1);
    EXPECT_EQ(notifier->state(), endedByItself());
    EXPECT_FALSE(ApiClient::token().has_value());
    for (const QString &key : {kAccessToken, kCurrentUserId, kCurrentUserJson})
        EXPECT_FALSE(store->contains(key)) << key.toStdString();
    EXPECT_EQ(navigator.routes, QStringList{QStringLiteral("only /login")});
    EXPECT_TRUE(databaseOpen(QStringLiteral("7")));
    EXPECT_EQ(cached(QStringLiteral("feed:recommended:1")).toInt(), 1);
    EXPECT_FALSE(outboxEmpty());

    EXPECT_TRUE(await(notifier->login(QStringLiteral("a@k.test"), QStringLiteral("pw"))));
    settle();
    EXPECT_FALSE(notifier->state().error.has_value()) << "the next sign-in drops the message";
    EXPECT_EQ(localDb.currentUserId(), QStringLiteral("1"));
    EXPECT_FALSE(databaseOpen(QStringLiteral("7")));
    EXPECT_TRUE(cached(QStringLiteral("feed:recommended:1")).isNull());
    EXPECT_TRUE(outboxEmpty()) << "another account's session lists nothing the refused session left";
}

TEST_F(AuthNotifierTest, UserUpdatesAndPrivacyAreStored)
{
    storeSession(issueToken(7), QStringLiteral("7"), jsonText(FakeRecords::user(7)));
    AuthNotifier &auth = create();

    User renamed = *auth.state().user;
    renamed.displayName = QStringLiteral("梅");
    auth.updateUser(renamed);
    EXPECT_EQ(auth.state().user->displayName, QStringLiteral("梅"));

    await(auth.synchronizeShowEmail(true));
    EXPECT_EQ(auth.state().user->showEmail, true);
    const auto storedUser = [this] {
        return QJsonDocument::fromJson(store->getString(kCurrentUserJson)->toUtf8()).object();
    };
    EXPECT_EQ(storedUser().value(QStringLiteral("display_name")).toString(), QStringLiteral("梅"));
    EXPECT_TRUE(storedUser().value(QStringLiteral("show_email")).toBool());

    const auto update = [](QJsonObject settings) { return AuthService::instance().updatePrivacy(std::move(settings)); };
    const auto synchronize = [&auth](bool value) { return auth.synchronizeShowEmail(value); };
    const struct {
        const char *name;
        std::optional<FakeReply> answer;
        QJsonObject settings;
        bool success;
        bool showEmailAfter;
    } cases[] = {
        {"not a bool", std::nullopt, {{QStringLiteral("show_email"), QStringLiteral("no")}}, true, true},
        {"hidden", std::nullopt, {{QStringLiteral("show_email"), false}}, true, false},
        {"update refused", refusal(500, QStringLiteral("down")), {{QStringLiteral("show_email"), true}}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer)
            backend.route("PUT", QStringLiteral("/auth/privacy"), *c.answer);
        const RawApiResponse response = await(savePrivacyAndSynchronizeEmail(c.settings, update, synchronize));
        EXPECT_EQ(response.success, c.success);
        EXPECT_EQ(auth.state().user->showEmail, c.showEmailAfter);
        EXPECT_EQ(storedUser().value(QStringLiteral("show_email")).toBool(), c.showEmailAfter);
    }
}

TEST_F(AuthNotifierTest, ShowEmailWithoutAUserDoesNothing)
{
    AuthNotifier &auth = create();
    await(auth.synchronizeShowEmail(true));
    EXPECT_FALSE(auth.state().user);
    EXPECT_FALSE(store->contains(kCurrentUserJson));
}

TEST_F(AuthNotifierTest, ProviderRestoresFromTheInjectedStoreAndServices)
{
    const QString token = issueToken(7);
    storeSession(token, QStringLiteral("7"), jsonText(FakeRecords::user(7)));
    {
        ProviderContainer withoutServices({preferencesProvider.overrideWithValue(store)});
        EXPECT_THROW(withoutServices.read(authProvider), AuthServicesMissing);
    }
    ProviderContainer container(
        {preferencesProvider.overrideWithValue(store), authServicesProvider.overrideWithValue(services())});
    const AuthState restored = container.read(authProvider);
    settle();
    ASSERT_TRUE(restored.isSignedIn());
    EXPECT_EQ(restored.token, token);
    EXPECT_EQ(journal, (QStringList{QStringLiteral("realtime owner 7"), QStringLiteral("push 1")}));
}

TEST_F(AuthNotifierErrors, UserFriendlyErrorTable)
{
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
        EXPECT_EQ(userFriendlyError(QString::fromUtf8(c.error)), QString::fromUtf8(c.message)) << c.error;
}

TEST_F(AuthNotifierErrors, ExtractUserFromPayloadShapes)
{
    EXPECT_FALSE(extractUser({{QStringLiteral("access_token"), QStringLiteral("t")}}));
    EXPECT_EQ(extractUser({{QStringLiteral("user_id"), 5}})->id, 5);
    EXPECT_EQ(extractUser({{QStringLiteral("id"), 6}, {QStringLiteral("user_id"), 5}})->id, 6);
    const std::optional<User> nested = extractUser({{QStringLiteral("user"), FakeRecords::user(4)}});
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->username, QStringLiteral("user4"));
}

TEST(AuthStateValue, CopyWithAndIdentityEquality)
{
    auto user = std::make_shared<const User>(User{});
    const AuthState a = AuthState::signedOut().copyWith(
        {.user = user, .token = QStringLiteral("t"), .error = QStringLiteral("e"), .requiresEmailCode = true});
    EXPECT_EQ(a.copyWith({}), a);
    EXPECT_FALSE(a.copyWith({.error = QStringLiteral("x"), .clearError = true}).error);
    EXPECT_FALSE(a.copyWith({.requiresEmailCode = true, .clearRequiresEmailCode = true}).requiresEmailCode);
    const AuthState sameValueOtherObject = a.copyWith({.user = std::make_shared<const User>(User{})});
    EXPECT_NE(sameValueOtherObject, a) << "users compare by identity";
    EXPECT_EQ(qHash(a.copyWith({})), qHash(a));
}

// At start-up the notifier is made before the secret store has answered: the
// restore waits for the token and then does what it does with the token at
// hand, the database opening once, not through the token hook.
TEST_F(AuthNotifierTest, RestoreWaitsForATokenReadAfterTheNotifierIsMade)
{
    const QString token = issueToken(7);
    storeSession(token, QStringLiteral("7"), jsonText(FakeRecords::user(7)));
    store = PreferencesStore::openWithoutToken(prefs.dir.filePath(QStringLiteral("prefs.json")));
    ApiClient::setPreferences(store);
    AuthNotifier &auth = create();
    QCoro::Task<> restoring = auth.restored();
    settle();

    EXPECT_FALSE(auth.state().isSignedIn());
    EXPECT_FALSE(ApiClient::token().has_value());
    EXPECT_TRUE(journal.isEmpty());

    await(store->loadToken(std::make_shared<FileSecretStore>(prefs.dir.filePath(QStringLiteral("secrets.json")))));
    await(std::move(restoring));

    ASSERT_TRUE(auth.state().user);
    EXPECT_EQ(auth.state().token, token);
    EXPECT_EQ(ApiClient::token(), token);
    EXPECT_TRUE(waitUntil([&] { return journal.contains(QStringLiteral("push 1")); }));
    EXPECT_EQ(journal.first(), QStringLiteral("realtime owner 7"));
    EXPECT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    settle();
    EXPECT_EQ(opened, QStringList{QStringLiteral("7")})
        << "the restore opens the database once, not through the token hook";
}

} // namespace
