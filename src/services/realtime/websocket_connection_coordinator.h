#pragma once

#include "platform/async/alive_guard.h"
#include "platform/async/clock.h"
#include "services/realtime/shared_operation.h"
#include "services/realtime/websocket_client_adapter.h"
#include "services/realtime/websocket_client_callback_scope.h"
#include "services/realtime/websocket_client_callbacks.h"

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// Owns at most one current real-time client, tagged with the generation and
// the access token it was built with, and decides for every callback of every
// client whether it may still reach the service. Connects, reconnects,
// disconnects and token changes may overlap at their awaits; a generation that
// moved on makes the older work abandon itself and retire what it built.
// Every client is shut down once, in at most two phases of bounded length.
class WebSocketConnectionCoordinator {
public:
    using TokenSource = std::function<std::optional<QString>()>;
    using UrlBuilder = std::function<QString(const QString &token)>;
    using ClientFactory =
        std::function<std::shared_ptr<WebSocketClientAdapter>(const QString &url, WebSocketClientCallbacks callbacks)>;

    static constexpr std::chrono::milliseconds shutdownPhaseLimit{2000};
    static constexpr std::chrono::milliseconds healthSilenceLimit{90'000};

    WebSocketConnectionCoordinator(TokenSource tokenSource, UrlBuilder urlBuilder, ClientFactory clientFactory,
                                   WebSocketClientCallbacks serviceCallbacks, Clock &clock = Clock::system());

    // Makes sure a current client exists for this generation and token and
    // has been asked to connect. Callers of one generation share one connect.
    QCoro::Task<> connect();
    QCoro::Task<> forceReconnect();
    // Retires every client; the service is told it is disconnected.
    QCoro::Task<> disconnect();
    // Reconnects a channel silent for longer than the health limit (no frame
    // at all from the server, pongs included). Never throws.
    QCoro::Task<> runHealthCheck(bool isOnline);
    // Reconnects when the network is back and the channel is down. Never throws.
    QCoro::Task<> onConnectivityChanged(bool isOnline);
    // The current client heard from the server, or authenticated.
    void markFrameReceived();

    bool isConnected() const { return _isConnected; }
    std::shared_ptr<WebSocketClientAdapter> currentClient() const { return _current.adapter; }
    int generation() const { return _generation; }

private:
    using Adapter = std::shared_ptr<WebSocketClientAdapter>;
    using AdapterKey = const WebSocketClientAdapter *;

    struct CurrentClient {
        Adapter adapter;
        std::optional<int> generation;
        std::optional<QString> token;
    };
    struct ConnectInFlight {
        int generation = 0;
        SharedOperation operation;
    };
    // Filled once the adapter a set of scoped callbacks belongs to exists.
    struct CallbackOwner {
        AdapterKey client = nullptr;
    };

    std::optional<QString> usableToken() const;
    bool _hasToken(const QString &token) const;
    bool _isCurrent(int generation, const QString &token) const;
    void _setConnected();
    void _invalidateChangedToken(const QString &token);
    bool isCurrentAdapter(AdapterKey adapter) const;
    Adapter takeCurrentClient();
    void clearCurrentIf(AdapterKey adapter);
    std::optional<WebSocketClientCallbackScope> scopeOf(AdapterKey adapter) const;

    QCoro::Task<> runConnect(SharedOperation operation);
    QCoro::Task<> _connectNewClient();
    QCoro::Task<> connectAsCurrent(Adapter client, int generation, QString token);
    QCoro::Task<> awaitTransportOperation(Adapter client, SharedOperation operation);
    WebSocketClientCallbacks scopedCallbacks(int generation, const QString &token,
                                             std::shared_ptr<CallbackOwner> owner);
    bool callbackIsActive(AdapterKey client, int generation, const QString &token) const;
    bool acceptsInboundData(AdapterKey client) const;

    QCoro::Task<> _retireClient(Adapter client);
    SharedOperation _disconnectClient(Adapter client);
    QCoro::Task<> runShutdown(Adapter client, SharedOperation pendingOperation, SharedOperation shutdown);
    QCoro::Task<> _awaitShutdownPhase(QCoro::Task<> phase, QString name);

    TokenSource _tokenSource;
    UrlBuilder _urlBuilder;
    ClientFactory _clientFactory;
    WebSocketClientCallbacks _serviceCallbacks;
    Clock &_clock;
    std::map<AdapterKey, Adapter> _retiringClients;
    std::map<AdapterKey, SharedOperation> _pendingTransportOperations;
    std::map<AdapterKey, WebSocketClientCallbackScope> _callbackScopes;
    std::map<AdapterKey, SharedOperation> _shutdownTasks;
    CurrentClient _current;
    bool _isConnected = false;
    int _generation = 0;
    std::optional<ConnectInFlight> _connectInFlight;
    qint64 _lastInboundMs;
    AliveGuard _alive;
};
