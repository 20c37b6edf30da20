/*
 * Runs the splash screen against a fake backend, a real preferences store in a temporary folder
 * and a hand-driven clock, then checks which route it ends on and what is left of the stored
 * session. The usual path is to store a session, choose the reply to the profile request, push "/"
 * and wait for "/login" or "/home". A refused token must wipe the session, while a missing or
 * inconclusive answer must keep it. The splash decides only once per process, so a test that shows
 * it repeatedly has to reset that state first. One table test calls the answer classifier
 * directly, without any screen.
 */
#include "screens/splash/cookie_consent_sheet.h"
#include "screens/splash/splash_screen.h"
#include "screens/splash/token_check.h"

#include "platform/async/clock.h"
#include "platform/log/log.h"
#include "platform/prefs/preferences_store.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "services/api/api_client.h"
#include "services/cache/data_layer.h"
#include "services/chat/local_db_service.h"
#include "services/database/app_database.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/wait_until.h"
#include "support/prompt_preference_writes.h"
#include "support/recording_pages.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

const QString token = QStringLiteral("stored-token");

// Member order matters here. Members are destroyed in reverse, so the navigator and its pages go
// first, while the objects that the splash dependencies point to still exist, and the temporary
// folder goes last.
class SplashScreenTest : public ::testing::Test {
protected:
    SplashScreenTest()
    {
        backend.start();
        // The base URL comes from the running backend, so the backend has to be started first.
        ApiClient::resetForTesting(backend.baseUrl());
        // The splash's decision outlives a fixture, so without this reset a later test in the same
        // process would stay on "/".
        SplashScreen::resetForTesting();
        previousSink = setLogSink([this](const QString &line) { lines << line; });
        preferences = await(PreferencesStore::open(dir.filePath("prefs.json"),
                                                   std::make_shared<FileSecretStore>(dir.filePath("secret")),
                                                   testing_support::promptPreferenceWrites()));
        dataLayer.setLocalDbService(localDb);
        // Default answer for a valid session. Its id matches the user id that storeSession()
        // writes, and tests wanting another outcome route the same path again.
        backend.route("GET", "/auth/profile", FakeReply::json(QJsonObject{{"id", 12}, {"username", "demo"}}));
        navigator.resize(480, 800);
        navigator.show();
    }

    ~SplashScreenTest() override
    {
        navigator.hide();
        // The splash opens the user's database in the background; its worker
        // must be done with the clock and the folder before they go.
        await(localDb.resetIdentity());
        ApiClient::resetForTesting(QString());
        // The sink installed by the constructor captures this fixture, so it must be replaced
        // before the line list is destroyed.
        setLogSink(previousSink);
    }

    // Writes the three keys that make up a complete session. They are awaited one by one, so the
    // splash pushed afterwards finds them in place.
    void storeSession(const QString &userId = QStringLiteral("12"))
    {
        await(preferences->setString("access_token", token));
        await(preferences->setString("current_user_id", userId));
        await(preferences->setString("current_user_json", "{\"id\":12}"));
    }

    // The user's cache database as the restored session opened it.
    QString openUserDatabase()
    {
        await(dataLayer.initDb("12"));
        return QDir(dir.path()).filePath("chat_12.db");
    }

    // Called when the "/" route builds its page, so each splash gets a new set of dependencies
    // that still points at the same fixture objects and adds to the same counters.
    SplashDependencies dependencies()
    {
        SplashDependencies deps;
        deps.preferences = preferences;
        deps.pages = &pages;
        deps.dataLayer = &dataLayer;
        deps.clock = &clock;
        deps.disconnectRealtime = [this]() -> QCoro::Task<> {
            ++disconnects;
            co_return;
        };
        deps.warmHomeProviders = [this] { ++warmUps; };
        deps.touchSession = [this] { ++sessionTouches; };
        return deps;
    }

    void startSplash() { navigator.pushNamed("/"); }

    // Navigation happens asynchronously, so this waits for the route name instead of reading it
    // once. The current name is optional, and an empty navigator simply does not match.
    bool arrivedAt(const QString &name)
    {
        return waitUntil([&] { return navigator.currentRouteName() == std::optional<QString>(name); });
    }

    // The sheet on screen now; closed ones may linger hidden.
    CookieConsentSheet *consentSheet() const
    {
        // The search starts at the navigator's window and covers nested children, so the sheet is
        // found wherever it is parented below it. Null means that no sheet is visible.
        for (CookieConsentSheet *sheet : navigator.window()->findChildren<CookieConsentSheet *>()) {
            if (sheet->isVisible())
                return sheet;
        }
        return nullptr;
    }

    // Matches a substring of a logged line, so prefixes or suffixes added by the logger do not
    // matter.
    bool logged(const QString &text) const { return !lines.filter(text).isEmpty(); }

    QTemporaryDir dir;
    FakeBackend backend;
    ManualClock clock;
    QStringList lines;
    LogSink previousSink;
    std::shared_ptr<PreferencesStore> preferences;
    DataLayer dataLayer{clock};
    // The callbacks place database files in the temporary folder and use the manual clock, which
    // is why the destructor waits for this service before either disappears.
    LocalDbService localDb{dataLayer,
                           [this](const QString &userId) {
        return std::shared_ptr<AppDatabase>(AppDatabase::forUser(userId, dir.path(), clock));
                           },
                           [this](const QString &userId) { AppDatabase::deleteDatabaseFile(userId, dir.path()); },
                           clock};
    RecordingPages pages;
    // Only "/" is built here. Other names get null, so the login and home pages do not come from
    // this factory.
    Navigator navigator{[this](const RouteSettings &settings) -> std::unique_ptr<PageRoute> {
        if (settings.name != QStringLiteral("/"))
            return nullptr;
        return std::make_unique<PageRoute>(settings, [this] { return new SplashScreen(dependencies()); });
    }};
    int disconnects = 0;
    int warmUps = 0;
    int sessionTouches = 0;
};

// An empty user id counts as an incomplete session even though the key exists. The splash then
// goes to login without contacting the backend and leaves the stored token alone, unlike the wipe
// after a refusal.
TEST_F(SplashScreenTest, IncompleteStoredSessionGoesToLoginWithoutAsking)
{
    await(preferences->setString("access_token", token));
    await(preferences->setString("current_user_id", ""));
    startSplash();

    ASSERT_TRUE(arrivedAt("/login"));
    EXPECT_EQ(RecordingPages::kindOf(navigator.currentPage()), "login");
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(preferences->getString("access_token"), std::optional<QString>(token));
    EXPECT_EQ(navigator.depth(), 1);
}

// Covers two forms of refusal: a 403 with an error code, and a 204 that succeeds but carries no
// profile.
TEST_F(SplashScreenTest, RefusedSessionIsWipedBeforeLogin)
{
    const std::vector<std::pair<const char *, FakeReply>> refusals = {
        {"forbidden", FakeReply::json(QJsonObject{{"detail", QJsonObject{{"code", "ACCOUNT_DISABLED"}}}}, 403)},
        {"success without data", FakeReply::empty(204)},
    };
    for (const auto &[label, reply] : refusals) {
        SplashScreen::resetForTesting();
        storeSession();
        // Opened beforehand so that the later check for no database proves it was closed, not
        // merely that it was never opened.
        openUserDatabase();
        ASSERT_TRUE(dataLayer.hasDatabase()) << label;
        backend.route("GET", "/auth/profile", reply);
        // The predicate never matches, so no earlier page stops the popping. The replacement then
        // starts a new splash without stacking it on the page left by the previous case.
        navigator.popUntil([](const Route &) { return false; });
        navigator.pushReplacementNamed("/");

        ASSERT_TRUE(arrivedAt("/login")) << label;
        EXPECT_EQ(ApiClient::token(), std::nullopt) << label;
        for (const char *key : {"access_token", "current_user_id", "current_user_json"})
            EXPECT_FALSE(preferences->contains(key)) << label << " " << key;
        EXPECT_FALSE(dataLayer.hasDatabase()) << label;
        EXPECT_EQ(consentSheet(), nullptr) << label;
    }
    // One disconnect for each of the two refusals. The counter is not reset between cases.
    EXPECT_EQ(disconnects, 2);
    // The profile request carried the stored token.
    ASSERT_FALSE(backend.requestsTo("GET", "/auth/profile").isEmpty());
    EXPECT_EQ(backend.requestsTo("GET", "/auth/profile").first().queryValue("access_token"), token);
}

// None of these replies says anything about the token itself, so the user stays signed in. That
// includes 408 and 429, although they are client errors by number.
TEST_F(SplashScreenTest, UnansweredCheckKeepsTheSessionAndGoesHome)
{
    const std::vector<std::pair<const char *, FakeReply>> failures = {
        {"server error", FakeReply::text("oops", 503)},
        {"dropped connection", FakeReply::dropped()},
        {"request time-out", FakeReply::json(QJsonObject{{"detail", "Request Timeout"}}, 408)},
        {"rate limited", FakeReply::json(QJsonObject{{"detail", "Too Many Requests"}}, 429)},
    };
    // With consent already stored, no sheet holds up the way to "/home".
    await(preferences->setBool("cookie_consent", true));
    for (const auto &[label, reply] : failures) {
        SplashScreen::resetForTesting();
        storeSession();
        backend.route("GET", "/auth/profile", reply);
        navigator.popUntil([](const Route &) { return false; });
        navigator.pushReplacementNamed("/");

        ASSERT_TRUE(arrivedAt("/home")) << label;
        EXPECT_EQ(preferences->getString("access_token"), std::optional<QString>(token)) << label;
        EXPECT_EQ(ApiClient::token(), std::optional<QString>(token)) << label;
        // The database is opened in the background and may be ready only after the home page
        // shows, hence a wait and not a plain check.
        ASSERT_TRUE(waitUntil([&] { return dataLayer.hasDatabase(); })) << label;
    }
    EXPECT_EQ(disconnects, 0);
}

TEST(TokenCheckTable, OnlyAnAnswerAboutTheTokenRefusesIt)
{
    // Builds a raw answer from its parts. No status stands for no reply at all, and omitted data
    // differs from data holding a JSON null; the table covers both.
    const auto answer = [](std::optional<int> status, bool success = false, std::optional<QJsonValue> data = {}) {
        RawApiResponse response;
        response.success = success;
        response.statusCode = status;
        response.data = std::move(data);
        return response;
    };
    // The rule in numbers: 4xx refuses the token except 408 and 429, while 5xx or no status means
    // unreachable. Success is valid only with a real profile, so 200 with an object passes, but
    // 204 without data and 200 with null are refused.
    const struct {
        const char *name;
        RawApiResponse answer;
        TokenCheck check;
    } cases[] = {
        {"profile", answer(200, true, QJsonObject{{"id", 12}}), TokenCheck::valid},
        {"success without a profile", answer(204, true), TokenCheck::refused},
        {"success with a null profile", answer(200, true, QJsonValue()), TokenCheck::refused},
        {"bad request", answer(400), TokenCheck::refused},
        {"unauthorised", answer(401), TokenCheck::refused},
        {"forbidden", answer(403), TokenCheck::refused},
        {"not found", answer(404), TokenCheck::refused},
        {"request time-out", answer(408), TokenCheck::unreachable},
        {"rate limited", answer(429), TokenCheck::unreachable},
        {"last client error", answer(499), TokenCheck::refused},
        {"server error", answer(500), TokenCheck::unreachable},
        {"bad gateway", answer(502), TokenCheck::unreachable},
        {"no answer", answer(std::nullopt), TokenCheck::unreachable},
    };
    for (const auto &c : cases)
        EXPECT_EQ(classifyProfileAnswer(c.answer), c.check) << c.name;
}

TEST_F(SplashScreenTest, CheckWithoutAnswerWithinTenSecondsKeepsTheSession)
{
    await(preferences->setBool("cookie_consent", true));
    storeSession();
    openUserDatabase();
    backend.route("GET", "/auth/profile", FakeReply::json(QJsonObject{{"id", 12}}).held());
    startSplash();
    // The request must have reached the backend before the clock moves, so that the time-out is
    // measured against a check already under way.
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));

    // Tests the exact limit: at 9999 ms the splash must still be waiting, and one more millisecond
    // makes 10000 and sends it home.
    clock.advance(std::chrono::milliseconds(9999));
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator.currentRouteName(), std::optional<QString>("/"));
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(arrivedAt("/home"));
    EXPECT_TRUE(dataLayer.hasDatabase());
    EXPECT_TRUE(preferences->contains("current_user_id"));
    // The held reply is let go only after the checks, so the result above cannot come from a late
    // answer.
    backend.releaseHeld();
}

TEST_F(SplashScreenTest, ValidSessionWithConsentGoesStraightHome)
{
    await(preferences->setBool("cookie_consent", true));
    storeSession();
    startSplash();

    ASSERT_TRUE(arrivedAt("/home"));
    EXPECT_EQ(RecordingPages::detailOf(navigator.currentPage()), "-");
    EXPECT_EQ(consentSheet(), nullptr);
    EXPECT_TRUE(logged("[Splash] ✅ HTTP token 验证通过"));
    EXPECT_EQ(sessionTouches, 1);
    // Warm-up and database opening may finish after the route change, so both are awaited before
    // the cache is queried.
    ASSERT_TRUE(waitUntil([&] { return warmUps == 1 && dataLayer.hasDatabase(); }));
    // The fallback fetcher returns null, so the name "demo" can only come from a cache entry
    // filled with the profile reply.
    const QueryResult cached =
        await(dataLayer.query("user:12:profile", []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); }));
    EXPECT_EQ(cached.data.toObject().value("username").toString(), "demo");
    EXPECT_EQ(navigator.depth(), 1);
}

// Both buttons lead home, but only accepting stores a choice. After the privacy button the key
// stays absent, which reads as no value and not as false.
TEST_F(SplashScreenTest, ConsentSheetAcceptedOrDeclined)
{
    struct Case {
        const char *button;
        std::optional<bool> stored;
    };
    for (const Case &c : {Case{"accept", true}, Case{"privacy", std::nullopt}}) {
        SplashScreen::resetForTesting();
        // The accept case leaves consent stored, which would keep the sheet from appearing in the
        // next case.
        if (preferences->contains("cookie_consent"))
            await(preferences->remove("cookie_consent"));
        storeSession();
        navigator.popUntil([](const Route &) { return false; });
        navigator.pushReplacementNamed("/");

        ASSERT_TRUE(waitUntil([&] { return consentSheet() != nullptr; })) << c.button;
        EXPECT_EQ(navigator.currentRouteName(), std::optional<QString>("/")) << c.button;
        CookieConsentSheet *sheet = consentSheet();
        EXPECT_FALSE(sheet->iconLabel()->pixmap().isNull()) << "the cookie is drawn from its own icon";
        // Converted to std::string because comparing two char pointers would compare addresses,
        // not text.
        QPushButton *button = std::string(c.button) == "accept" ? sheet->acceptButton() : sheet->privacyButton();
        button->click();

        ASSERT_TRUE(arrivedAt("/home")) << c.button;
        ASSERT_TRUE(waitUntil([&] { return consentSheet() == nullptr; })) << c.button;
        ASSERT_TRUE(waitUntil([&] { return preferences->getBool("cookie_consent") == c.stored; })) << c.button;
        EXPECT_EQ(navigator.depth(), 1) << c.button;
    }
}

// The first splash finds no session and goes to login. The second is pushed without a reset, so it
// must make no decision and remain on "/".
TEST_F(SplashScreenTest, DecidesOncePerProcess)
{
    startSplash();
    ASSERT_TRUE(arrivedAt("/login"));
    navigator.pushReplacementNamed("/");
    // Staying put cannot be waited for, so queued events are processed twice to give a wrong
    // navigation the chance to show.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator.currentRouteName(), std::optional<QString>("/"));
}

} // namespace
