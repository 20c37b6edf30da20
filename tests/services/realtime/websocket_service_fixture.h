/*
 * Builds a WebSocket service whose surroundings are under the test's control, and records what
 * comes out of it. Inputs go in through the fake client's callbacks, the manual clock, the
 * connectivity watcher and a few plain values that the service reads through lambdas. Outputs land
 * in lists, one per stream, plus shared lists for alerts, log lines and the relative order of some
 * events. Deliveries may be posted, so a test triggers something, lets the event loop run and then
 * reads the lists. The service is destroyed before the log sink is put back, as both lead into the
 * fixture.
 */
#pragma once

#include "platform/log/log.h"
#include "platform/prefs/preferences_store.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/system/connectivity_watcher.h"
#include "services/realtime/fake_websocket_client.h"
#include "services/realtime/websocket_service.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"
#include "support/prompt_preference_writes.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace websocket_testing {

// A service over fake clients, a manual clock, real preferences in a
// temporary folder, a connectivity watcher driven by hand and recorded alerts.
class WebSocketServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before anything else, so lines logged while the preferences open and the
        // service is built are captured too. The lambda holds this fixture, so the old sink must
        // be restored before the fixture dies.
        _previousSink = setLogSink([this](const QString &line) { log.append(line); });
        preferences = testing_support::await(
            PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")),
                                   std::make_shared<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))),
                                   testing_support::promptPreferenceWrites()));

        WebSocketService::Dependencies deps;
        deps.clock = &clock;
        // The token is read at the time of the call, so a test can change or clear it after the
        // service is built.
        deps.tokenSource = [this] { return token; };
        deps.clientFactory = clients.factory();
        deps.endpoint = QStringLiteral("https://karvo.test/ws");
        deps.openPreferences = [this]() -> QCoro::Task<std::shared_ptr<PreferencesStore>> {
            // Resetting the preferences pointer makes opening fail on demand. The lambda is a
            // coroutine, so the exception is kept in the task and surfaces where the task is
            // awaited.
            if (!preferences)
                throw std::runtime_error("preferences closed");
            co_return std::shared_ptr<PreferencesStore>(preferences); // a copy: co_return moves lvalues
        };
        deps.currentUserId = [this] { return currentUserId; };
        deps.flushOfflineQueue = [this] { ++offlineFlushes; };
        deps.startConnectivity = [this] { ++connectivityStarts; };
        deps.isOnline = [this] { return connectivity.isOnline(); };
        deps.listenConnectivity = [this](QObject *context, std::function<void(bool)> listener) {
            // The returned connection handle lets the service stop listening. The context object
            // also ends the link when it is destroyed.
            return QObject::connect(&connectivity, &ConnectivityWatcher::onlineChanged, context, listener);
        };
        // The four alert kinds share one list, so their relative order is kept as well as their
        // number.
        deps.playNotificationSound = [this] { alerts.append(QStringLiteral("notification sound")); };
        deps.playOnlineSound = [this] { alerts.append(QStringLiteral("online sound")); };
        deps.lightHaptic = [this] { alerts.append(QStringLiteral("haptic")); };
        deps.showDesktopAlert = [this](const QJsonObject &) { alerts.append(QStringLiteral("desktop alert")); };
        service = std::make_unique<WebSocketService>(deps);

        // These recorders are linked without a context object, so they last until the service,
        // their sender, is destroyed.
        QObject::connect(service.get(), &WebSocketService::connectionStream,
                         [this](bool connected) { connection.append(connected); });
        QObject::connect(service.get(), &WebSocketService::messageStream, [this](const QJsonObject &event) {
            messages.append(event);
            // Three streams append here. Their separate lists could not show which of them was
            // delivered first.
            order.append(QStringLiteral("message"));
        });
        QObject::connect(service.get(), &WebSocketService::typingStream, [this](const QJsonObject &event) {
            typing.append(event);
            order.append(QStringLiteral("typing"));
        });
        QObject::connect(service.get(), &WebSocketService::ackMessageIdStream, [this](const QJsonObject &ack) {
            ackIds.append(ack);
            order.append(QStringLiteral("ack id"));
        });
        QObject::connect(service.get(), &WebSocketService::sendErrorStream,
                         [this](const ChatSendFailure &failure) { sendErrors.append(failure); });
        QObject::connect(service.get(), &WebSocketService::authExpiredStream,
                         [this](const QString &reason) { authExpired.append(reason); });
        QObject::connect(service.get(), &WebSocketService::sessionListStream,
                         [this](const QList<QJsonObject> &list) { sessionLists.append(list); });
        QObject::connect(service.get(), &WebSocketService::notificationStream,
                         [this](const QJsonObject &event) { notifications.append(event); });
        QObject::connect(service.get(), &WebSocketService::friendOnlineStream,
                         [this](const QJsonObject &event) { friendOnline.append(event); });
    }
    void TearDown() override
    {
        // Destroying the service first keeps its last log lines in the recorded log and ends the
        // signal links while the lists they write to still exist.
        service.reset();
        setLogSink(_previousSink);
    }

    // Lets posted signal deliveries and resumed coroutines run.
    static void settle()
    {
        // Repeated because a handler or resumed coroutine may post more work. No pass waits for
        // future events, so results that take real time, such as file writes, need waitUntil
        // instead.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Connects and authenticates; returns the client that did it.
    FakeWebSocketClient &connected()
    {
        // connect() alone does not make the service connected here; the test reports the
        // authenticated state by hand, as a real channel would. A token must be set, or no client
        // is built and there is no last one to return.
        testing_support::await(service->connect());
        FakeWebSocketClient &client = clients.last();
        client.callbacks.onConnectionStateChange(realtime::ConnectionState::authenticated);
        settle();
        return client;
    }

    void receive(const QJsonObject &event, qint64 seq = 1)
    {
        clients.last().callbacks.onMessage(event, seq);
        settle();
    }

    // Reads the open store and not the file, so a value can appear here before it is on disk. An
    // unset key gives no value, and the preferences must not have been reset.
    std::optional<QString> storedText(const QString &key) const { return preferences->getString(key); }

    QTemporaryDir dir;
    // Tests may reset this to make the service's next attempt to open preferences fail.
    std::shared_ptr<PreferencesStore> preferences;
    ManualClock clock;
    FakeWebSocketClientFactory clients;
    ConnectivityWatcher connectivity;
    std::optional<QString> token = QStringLiteral("tok");
    std::optional<QString> currentUserId = QStringLiteral("42");
    int offlineFlushes = 0;
    int connectivityStarts = 0;
    std::unique_ptr<WebSocketService> service;

    QList<bool> connection;
    QList<QJsonObject> messages;
    QList<QJsonObject> typing;
    QList<QJsonObject> ackIds;
    QList<ChatSendFailure> sendErrors;
    QStringList authExpired;
    QList<QList<QJsonObject>> sessionLists;
    QList<QJsonObject> notifications;
    QList<QJsonObject> friendOnline;
    QStringList order;
    QStringList alerts;
    QStringList log;

private:
    // Holds the sink that was active before SetUp, for TearDown to put back.
    LogSink _previousSink;
};

} // namespace websocket_testing
