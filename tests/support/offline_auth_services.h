/*
 * Sets up a real data layer and database service over a temporary folder and wraps them in the set
 * of callbacks a session notifier needs. The login, registration and profile calls share one
 * failing answer, while the push, real-time and store calls finish without doing anything. The
 * returned services point at members of this object, so it must outlive whatever uses them.
 */
#pragma once

#include "platform/async/clock.h"
#include "providers/auth/auth_notifier.h"
#include "services/cache/data_layer.h"
#include "services/chat/local_db_service.h"
#include "services/database/app_database.h"

#include <QTemporaryDir>

// Services for a session notifier in screen and route tests: the user's cache
// database lives in a temporary folder; sign-in and profile calls answer as an
// unreachable server would, and push and real-time calls do nothing.
class OfflineAuthServices {
public:
    explicit OfflineAuthServices(Clock &clock = Clock::system())
        : _dataLayer(clock),
          _localDb(
              _dataLayer,
              [this, &clock](const QString &userId) {
        return std::shared_ptr<AppDatabase>(AppDatabase::forUser(userId, _dir.path(), clock));
              },
              [this](const QString &userId) { AppDatabase::deleteDatabaseFile(userId, _dir.path()); }, clock)
    {
        // The database service takes the layer in its constructor, so the link back can only be
        // made once both exist.
        _dataLayer.setLocalDbService(_localDb);
    }

    DataLayer &dataLayer() { return _dataLayer; }
    // Where the users' cache databases are.
    QString databaseFolder() const { return _dir.path(); }

    AuthNotifier::Services services()
    {
        AuthNotifier::Services s;
        s.login = [](QString, QString, std::optional<QString>) { return unreachable(); };
        s.register_ = [](QJsonObject) { return unreachable(); };
        s.getProfile = [] { return unreachable(); };
        s.reconcilePushBinding = [](bool) { return nothing(); };
        s.setWebSocketForeground = [](bool) {};
        s.connectWebSocket = [] { return nothing(); };
        s.disconnectWebSocket = [] { return nothing(); };
        // The callback is dropped and the connection is an empty one, so nothing is ever reported
        // through it.
        s.subscribeAuthExpired = [](QObject *, std::function<void(const QString &)>) {
            return QMetaObject::Connection();
        };
        s.subscribeConnection = [](QObject *, std::function<void(bool)>) { return QMetaObject::Connection(); };
        s.claimRealtimeStore = [](QString) { return nothing(); };
        s.eraseRealtimeStore = [](QString) { return nothing(); };
        s.dataLayer = &_dataLayer;
        s.localDb = &_localDb;
        return s;
    }

private:
    static QCoro::Task<RawApiResponse> unreachable()
    {
        RawApiResponse answer;
        answer.message = QStringLiteral("网络连接失败");
        answer.retryable = true;
        co_return answer;
    }
    static QCoro::Task<> nothing() { co_return; }

    // Members are destroyed in reverse order: the database service goes before the layer it was
    // built on, and the folder with the database files goes last.
    QTemporaryDir _dir;
    DataLayer _dataLayer;
    LocalDbService _localDb;
};
