#pragma once

#include "providers/auth/auth_notifier.h"

#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"
#include "platform/navigation/route_navigator.h"
#include "realtime/database/app_database.h"
#include "services/api/api_client.h"
#include "services/api/auth/auth_service.h"
#include "services/cache/data_layer.h"
#include "services/chat/local_db_service.h"
#include "services/database/app_database.h"
#include "support/await_task.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"

#include "providers/temp_preferences.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// Records the named pages asked for; one that replaces every page beneath it
// is written "only <name>".
class RecordingNavigator final : public RouteNavigator {
public:
    QCoro::Task<QVariant> pushNamed(const QString &name, const QVariant & = {}) override { return record(name); }
    QCoro::Task<QVariant> pushReplacementNamed(const QString &name, const QVariant & = {},
                                               const QVariant & = {}) override
    {
        return record(QStringLiteral("instead of the top ") + name);
    }
    QCoro::Task<QVariant> pushNamedAndRemoveUntil(const QString &name, const RoutePredicate &keep,
                                                  const QVariant & = {}) override
    {
        return record((keep ? QStringLiteral("above a kept page ") : QStringLiteral("only ")) + name);
    }
    bool pop(const QVariant & = {}) override { return false; }
    void popUntil(const RoutePredicate &) override {}
    bool canPop() const override { return false; }
    std::optional<QString> currentRouteName() const override { return std::nullopt; }
    void showSnackBar(const SnackBarRequest &) override {}

    QStringList routes;

private:
    QCoro::Task<QVariant> record(QString entry)
    {
        routes << entry;
        co_return QVariant();
    }
};

// The session notifier signing in over loopback HTTP: the account functions
// are the real account service on the one ApiClient (token, refresh, stored
// session) talking to the fake backend. Cache databases and the real-time
// outbox are real files in a temporary folder. The real-time channel and the
// push binding are recorded in `journal`; `pushGate` holds every push
// reconcile until the test completes it; `authExpired` and `connectionChanged`
// stand for the channel's refused authentications and connection changes.
class AuthBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(backend.start(), 0);
        installAccountRoutes(backend);
        ApiClient::resetForTesting(backend.baseUrl(), &clock);
        ApiClient::setPreferences(store);
        layer.setLocalDbService(localDb);
    }

    void TearDown() override
    {
        if (pushGate)
            pushGate->complete();
        settle();
        notifier.reset();
        testing_support::await(localDb.resetIdentity());
        ApiClient::navigatorKey().detach(&navigator);
        backend.releaseHeld();
        ApiClient::resetForTesting(QString());
        // Every token that went over the wire must stay out of the log.
        for (const RecordedRequest &request : backend.requests()) {
            const QString token = request.queryValue(QStringLiteral("access_token"));
            for (const QString &line : std::as_const(prefs.log)) {
                if (!token.isEmpty()) {
                    EXPECT_FALSE(line.contains(token)) << "a token was printed: " << line.toStdString();
                }
            }
        }
    }

    AuthNotifier::Services services()
    {
        AuthNotifier::Services s;
        s.login = [](QString email, QString password, std::optional<QString> code) {
            return AuthService::instance().login(std::move(email), std::move(password), std::move(code));
        };
        s.register_ = [](QJsonObject fields) { return AuthService::instance().register_(std::move(fields)); };
        s.getProfile = [] { return AuthService::instance().getProfile(); };
        s.reconcilePushBinding = [this](bool signedIn) {
            journal << QStringLiteral("push %1").arg(signedIn);
            return passGate(pushGate);
        };
        s.setWebSocketForeground = [this](bool foreground) {
            journal << QStringLiteral("ws foreground=%1").arg(foreground);
        };
        s.connectWebSocket = [this] {
            journal << QStringLiteral("ws connect");
            return passGate(std::nullopt);
        };
        s.disconnectWebSocket = [this] {
            journal << QStringLiteral("ws disconnect");
            return passGate(std::nullopt);
        };
        s.subscribeAuthExpired = [this](QObject *, std::function<void(const QString &)> handler) {
            authExpired = std::move(handler);
            return QMetaObject::Connection();
        };
        s.subscribeConnection = [this](QObject *, std::function<void(bool)> handler) {
            connectionChanged = std::move(handler);
            return QMetaObject::Connection();
        };
        s.claimRealtimeStore = [this](QString userId) {
            journal << QStringLiteral("realtime owner ") + userId;
            return outbox.claimFor(userId);
        };
        s.eraseRealtimeStore = [this](QString userId) {
            journal << QStringLiteral("realtime erase ") + userId;
            return outbox.eraseAccount(userId);
        };
        s.dataLayer = &layer;
        s.localDb = &localDb;
        return s;
    }

    AuthNotifier &create()
    {
        // The previous notifier goes first: its token hook must not see the next restore.
        notifier.reset();
        notifier = std::make_unique<AuthNotifier>(store, services());
        settle();
        return *notifier;
    }

    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    // A token of `userId` that the backend accepts.
    QString issueToken(qint64 userId, int serial = 1)
    {
        const QString token = FakeRecords::accessToken(userId, serial);
        backend.acceptToken(token);
        return token;
    }

    // The session a previous run left in the preferences.
    void storeSession(const QString &token, const QString &userId, std::optional<QString> userJsonText)
    {
        testing_support::await(store->setString(QStringLiteral("access_token"), token));
        testing_support::await(store->setString(QStringLiteral("current_user_id"), userId));
        if (userJsonText)
            testing_support::await(store->setString(QStringLiteral("current_user_json"), *userJsonText));
    }

    // Signed in as `userId` from the preferences, with something in its cache
    // database and an unsent message in the real-time outbox.
    QString restoreSignedIn(qint64 userId)
    {
        const QString token = issueToken(userId);
        const QJsonObject user = FakeRecords::user(userId);
        storeSession(token, QString::number(userId), QString::fromUtf8(QJsonDocument(user).toJson()));
        create();
        testing_support::await(layer.write(QStringLiteral("feed:recommended:1"), QJsonValue(1)));
        testing_support::await(outbox.insertPending(QStringLiteral("c-1"), QStringLiteral("{}"), 1000));
        testing_support::await(outbox.updateLastReceivedSeq(5));
        return token;
    }

    // What the cache answers for `key` without asking anyone: null when it holds nothing.
    QJsonValue cached(const QString &key)
    {
        return testing_support::await(layer.query(key, []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); }))
            .data;
    }

    bool outboxEmpty()
    {
        return testing_support::await(outbox.getPendingCount()) == 0
               && testing_support::await(outbox.getLastReceivedSeq()) == 0;
    }

    QString databaseFile(const QString &userId) const
    {
        return prefs.dir.filePath(QStringLiteral("chat_") + userId + QStringLiteral(".db"));
    }

    // Whether the cache database opened for `userId` is still held by anyone.
    bool databaseOpen(const QString &userId) const { return !openedDatabases.value(userId).expired(); }

    QString sentToken(const QByteArray &method, const QString &path) const
    {
        const QList<RecordedRequest> seen = backend.requestsTo(method, path);
        return seen.isEmpty() ? QString() : seen.constLast().queryValue(QStringLiteral("access_token"));
    }

    int logged(const QString &text) const { return static_cast<int>(prefs.linesContaining(text).size()); }

    TempPreferences prefs;
    std::shared_ptr<PreferencesStore> store = prefs.open();
    FakeBackend backend;
    ManualClock clock;
    DataLayer layer;
    QStringList opened;
    QMap<QString, std::weak_ptr<AppDatabase>> openedDatabases;
    LocalDbService localDb{layer,
                           [this](const QString &id) {
        opened << id;
        std::shared_ptr<AppDatabase> db(AppDatabase::forUser(id, prefs.dir.path(), Clock::system()));
        openedDatabases.insert(id, db);
        return db;
                           },
                           [this](const QString &id) { AppDatabase::deleteDatabaseFile(id, prefs.dir.path()); }};
    realtime::AppDatabase outbox{prefs.dir.filePath(QStringLiteral("ws_cache.db"))};
    QStringList journal;
    std::optional<Pending<void>> pushGate;
    std::function<void(const QString &)> authExpired;
    std::function<void(bool)> connectionChanged;
    RecordingNavigator navigator;
    std::unique_ptr<AuthNotifier> notifier;

private:
    static QCoro::Task<> passGate(std::optional<Pending<void>> gate)
    {
        if (gate)
            co_await gate->wait();
    }
};
