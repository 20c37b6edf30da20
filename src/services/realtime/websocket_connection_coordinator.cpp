/*
 * Replaces, reconnects and shuts down real-time clients while tokens and requests change
 * underneath the running coroutines. connect() builds a client through the factory, makes it
 * current and waits for its connect step; forceReconnect() reuses that client or falls back to
 * connect(). After a wait, the code checks that the coordinator still exists and, where it
 * matters, that generation, token and adapter still match. Maps keyed by adapter pointer hold
 * callback scopes, running transport operations, shutdowns and the clients being retired. A client
 * is silenced before its shutdown starts, and its entries go once the shutdown has ended.
 */
#include "services/realtime/websocket_connection_coordinator.h"

#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "services/realtime/disconnect_once_websocket_client_adapter.h"

#include <exception>
#include <vector>

namespace {

const QString logTag = QStringLiteral("WS");

} // namespace

// Silence is measured from construction until the first frame, not from time zero, which would
// make the channel look overdue at once. The clock is held by reference and has to outlive the
// coordinator.
WebSocketConnectionCoordinator::WebSocketConnectionCoordinator(TokenSource tokenSource, UrlBuilder urlBuilder,
                                                               ClientFactory clientFactory,
                                                               WebSocketClientCallbacks serviceCallbacks, Clock &clock)
    : _tokenSource(std::move(tokenSource)), _urlBuilder(std::move(urlBuilder)),
      _clientFactory(std::move(clientFactory)), _serviceCallbacks(std::move(serviceCallbacks)), _clock(clock),
      _lastInboundMs(clock.nowMs())
{
}

// Asks the source anew at each call, so a changed token shows up without a notification. A blank
// token counts as none, but a usable one is returned untrimmed.
std::optional<QString> WebSocketConnectionCoordinator::usableToken() const
{
    std::optional<QString> token = _tokenSource();
    if (!token || token->trimmed().isEmpty())
        return std::nullopt;
    return token;
}

bool WebSocketConnectionCoordinator::_hasToken(const QString &token) const
{
    std::optional<QString> current = usableToken();
    return current && *current == token;
}

// The generation catches a disconnect or a token change this class has already handled; the token
// comparison catches a change in the source that no call here has noticed yet.
bool WebSocketConnectionCoordinator::_isCurrent(int generation, const QString &token) const
{
    return generation == _generation && _hasToken(token);
}

// Moves only towards disconnected, and the early return keeps the service from hearing it twice.
// The flag is cleared before the callback, so code called from there already reads isConnected()
// as false.
void WebSocketConnectionCoordinator::_setConnected()
{
    if (!_isConnected)
        return;
    _isConnected = false;
    if (_serviceCallbacks.onConnectionStateChange)
        _serviceCallbacks.onConnectionStateChange(realtime::ConnectionState::disconnected);
}

// The adapter stays current but matches no generation any more, so the next
// connect or reconnect replaces it with one built for the new token.
void WebSocketConnectionCoordinator::_invalidateChangedToken(const QString &token)
{
    // Example: a client built for generation 3 with token A sees token B. The generation becomes 4
    // and the client's own generation is emptied, so its state callbacks no longer match, while
    // acceptsInboundData still lets its messages and acks through until it is retired.
    if (!_current.token || *_current.token == token)
        return;
    ++_generation;
    _current.generation.reset();
    _current.token = token;
    _setConnected();
}

bool WebSocketConnectionCoordinator::isCurrentAdapter(AdapterKey adapter) const
{
    return adapter && _current.adapter.get() == adapter;
}

WebSocketConnectionCoordinator::Adapter WebSocketConnectionCoordinator::takeCurrentClient()
{
    Adapter adapter = std::move(_current.adapter);
    _current = CurrentClient{};
    return adapter;
}

// After a wait another client may have become current; the comparison keeps older work from
// dropping it.
void WebSocketConnectionCoordinator::clearCurrentIf(AdapterKey adapter)
{
    if (isCurrentAdapter(adapter))
        _current = CurrentClient{};
}

// No value means the adapter was not registered yet or is already retired; comparing that with
// active gives false, so both cases stay silent.
std::optional<WebSocketClientCallbackScope> WebSocketConnectionCoordinator::scopeOf(AdapterKey adapter) const
{
    auto found = _callbackScopes.find(adapter);
    if (found == _callbackScopes.end())
        return std::nullopt;
    return found->second;
}

QCoro::Task<> WebSocketConnectionCoordinator::connect()
{
    std::optional<QString> token = usableToken();
    if (!token)
        co_return;
    _invalidateChangedToken(*token);
    if (_isConnected)
        co_return;
    SharedOperation shared;
    // Only a connect of the same generation is shared. A record left by an older one is
    // overwritten, and runConnect compares operations, so the older connect cannot clear the newer
    // record when it ends.
    if (_connectInFlight && _connectInFlight->generation == _generation) {
        shared = _connectInFlight->operation;
    } else {
        // Recorded before it starts: a connect that ends at once clears its own record.
        shared = makeOperation();
        _connectInFlight = ConnectInFlight{_generation, shared};
        runOperation(shared, runConnect(shared));
    }
    co_await shared->wait();
}

// Clears the in-flight record on success and on failure, then rethrows, so every caller waiting on
// the shared operation gets the error and the next connect() starts afresh.
QCoro::Task<> WebSocketConnectionCoordinator::runConnect(SharedOperation operation)
{
    auto alive = _alive.token();
    std::exception_ptr error;
    try {
        co_await _connectNewClient();
    } catch (...) {
        error = std::current_exception();
    }
    if (alive && _connectInFlight && _connectInFlight->operation == operation)
        _connectInFlight.reset();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> WebSocketConnectionCoordinator::_connectNewClient()
{
    auto alive = _alive.token();
    std::optional<QString> token = usableToken();
    if (!token)
        co_return;
    // Taken before the first wait; the checks below compare against it to notice a disconnect or
    // token change that happened in between.
    const int generation = _generation;

    if (_current.adapter) {
        // Detached before the wait, so the old client has stopped being current while it shuts
        // down and its late callbacks are dropped.
        Adapter previous = takeCurrentClient();
        co_await _retireClient(previous);
        if (!alive || !_isCurrent(generation, *token))
            co_return;
    }
    if (!_isCurrent(generation, *token))
        co_return;

    // The factory needs the callbacks before the adapter exists, so they look it up through this
    // holder. While it is null they let nothing through, which also covers callbacks fired during
    // construction.
    auto owner = std::make_shared<CallbackOwner>();
    Adapter inner = _clientFactory(_urlBuilder(*token), scopedCallbacks(generation, *token, owner));
    Adapter client = std::make_shared<DisconnectOnceWebSocketClientAdapter>(std::move(inner));
    // The wrapper's address is the identity used in the maps and in _current, not that of the
    // inner client.
    owner->client = client.get();
    // Building a client runs code of its own; make sure nothing moved meanwhile.
    if (!_isCurrent(generation, *token)) {
        co_await _retireClient(client);
        co_return;
    }

    // Both records have to stand before the connect starts, since callbacks fired during it are
    // checked against them.
    _current = CurrentClient{client, generation, *token};
    _callbackScopes[client.get()] = WebSocketClientCallbackScope::active;
    co_await connectAsCurrent(client, generation, *token);
}

QCoro::Task<> WebSocketConnectionCoordinator::connectAsCurrent(Adapter client, int generation, QString token)
{
    auto alive = _alive.token();
    // C++ does not allow co_await inside a catch handler, so the error is kept here until the
    // client has been retired.
    std::exception_ptr error;
    try {
        co_await awaitTransportOperation(client, shareOperation(client->connect()));
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive)
        co_return;
    if (!error && _isCurrent(generation, token) && isCurrentAdapter(client.get()))
        co_return;
    // Failed, or stale by now: this client must not linger.
    clearCurrentIf(client.get());
    co_await _retireClient(client);
    if (error)
        std::rethrow_exception(error);
}

// Records the operation under its client while it runs, so that forceReconnect can join it and a
// shutdown can wait for it first. The entry is erased only if it is still this operation, because
// a later one may have taken its place.
QCoro::Task<> WebSocketConnectionCoordinator::awaitTransportOperation(Adapter client, SharedOperation operation)
{
    auto alive = _alive.token();
    const AdapterKey key = client.get();
    _pendingTransportOperations[key] = operation;
    std::exception_ptr error;
    try {
        co_await operation->wait();
    } catch (...) {
        error = std::current_exception();
    }
    if (alive) {
        auto found = _pendingTransportOperations.find(key);
        if (found != _pendingTransportOperations.end() && found->second == operation)
            _pendingTransportOperations.erase(found);
    }
    if (error)
        std::rethrow_exception(error);
}

bool WebSocketConnectionCoordinator::callbackIsActive(AdapterKey client, int generation, const QString &token) const
{
    return scopeOf(client) == WebSocketClientCallbackScope::active && _isCurrent(generation, token)
           && isCurrentAdapter(client);
}

// Looser than callbackIsActive: generation and token are not compared, so messages, acks and send
// failures of the current client still count after a token change, while state and auth reports do
// not.
bool WebSocketConnectionCoordinator::acceptsInboundData(AdapterKey client) const
{
    return scopeOf(client) == WebSocketClientCallbackScope::active && isCurrentAdapter(client);
}

// The checks run at each callback, not when the callbacks are built: a
// client's standing changes while it lives.
WebSocketClientCallbacks WebSocketConnectionCoordinator::scopedCallbacks(int generation, const QString &token,
                                                                         std::shared_ptr<CallbackOwner> owner)
{
    // The callbacks can outlive the coordinator. This token is tested first in both checks, so no
    // member is touched after destruction.
    auto alive = _alive.token();
    auto inbound = [this, alive, owner]() { return alive && acceptsInboundData(owner->client); };
    auto active = [this, alive, owner, generation, token]() {
        return alive && callbackIsActive(owner->client, generation, token);
    };

    WebSocketClientCallbacks scoped;
    scoped.onMessage = [this, inbound](const QJsonObject &payload, qint64 seq) {
        if (inbound() && _serviceCallbacks.onMessage)
            _serviceCallbacks.onMessage(payload, seq);
    };
    scoped.onAck = [this, inbound](const QString &clientMsgId, qint64 messageId) {
        if (inbound() && _serviceCallbacks.onAck)
            _serviceCallbacks.onAck(clientMsgId, messageId);
    };
    scoped.onSendFailure = [this, inbound](const realtime::SendFailure &failure) {
        if (inbound() && _serviceCallbacks.onSendFailure)
            _serviceCallbacks.onSendFailure(failure);
    };
    scoped.onConnectionStateChange = [this, active](realtime::ConnectionState state) {
        if (!active())
            return;
        // Any state other than authenticated counts as not connected. The flag is set before the
        // service is told, so both agree during its callback.
        _isConnected = state == realtime::ConnectionState::authenticated;
        if (_serviceCallbacks.onConnectionStateChange)
            _serviceCallbacks.onConnectionStateChange(state);
    };
    scoped.onActivity = [this, active] {
        if (active())
            markFrameReceived();
    };
    scoped.onServerError = [this, active](const QString &message, const std::optional<QString> &clientMsgId) {
        if (active() && _serviceCallbacks.onServerError)
            _serviceCallbacks.onServerError(message, clientMsgId);
    };
    scoped.onAuthFailure = [this, active](const std::optional<QString> &reason) {
        if (active() && _serviceCallbacks.onAuthFailure)
            _serviceCallbacks.onAuthFailure(reason);
    };
    return scoped;
}

QCoro::Task<> WebSocketConnectionCoordinator::forceReconnect()
{
    auto alive = _alive.token();
    std::optional<QString> token = usableToken();
    if (!token)
        co_return;
    _invalidateChangedToken(*token);
    const int generation = _generation;

    // A connect of this generation already does the work, so its result, error included, becomes
    // the result of this call.
    if (_connectInFlight && _connectInFlight->generation == generation) {
        SharedOperation inFlight = _connectInFlight->operation;
        co_await inFlight->wait();
        co_return;
    }
    if (!_current.adapter || _current.generation != generation) {
        co_await connect();
        co_return;
    }
    _setConnected();

    Adapter client = _current.adapter;
    // Joins a connect or reconnect already running on this client instead of starting a second one
    // on top of it.
    auto pending = _pendingTransportOperations.find(client.get());
    if (pending != _pendingTransportOperations.end()) {
        SharedOperation running = pending->second;
        co_await running->wait();
        co_return;
    }
    co_await awaitTransportOperation(client, shareOperation(client->forceReconnect()));
    if (!alive)
        co_return;
    // The reconnect may have ended after a disconnect or token change; the client is then stale
    // and is retired instead of being kept.
    if (!_isCurrent(generation, *token) || !isCurrentAdapter(client.get())) {
        clearCurrentIf(client.get());
        co_await _retireClient(client);
    }
}

QCoro::Task<> WebSocketConnectionCoordinator::_retireClient(Adapter client)
{
    auto alive = _alive.token();
    const AdapterKey key = client.get();
    auto scope = _callbackScopes.find(key);
    if (scope != _callbackScopes.end())
        scope->second = WebSocketClientCallbackScope::invalidated;
    // This reference keeps the client alive through its shutdown, so its address stays a unique
    // key in the maps, and disconnect() can find clients that other calls are retiring.
    _retiringClients[key] = client;

    std::exception_ptr error;
    try {
        SharedOperation shutdown = _disconnectClient(client);
        co_await shutdown->wait();
    } catch (...) {
        error = std::current_exception();
    }
    if (alive) {
        _retiringClients.erase(key);
        _callbackScopes.erase(key);
    }
    if (error)
        std::rethrow_exception(error);
}

// Callers for the same client share one shutdown. The key is taken before the client is moved
// away, and the operation is recorded before it starts, because runShutdown may end at once and
// look for its own entry.
SharedOperation WebSocketConnectionCoordinator::_disconnectClient(Adapter client)
{
    const AdapterKey key = client.get();
    auto running = _shutdownTasks.find(key);
    if (running != _shutdownTasks.end())
        return running->second;

    SharedOperation pendingOperation;
    auto pending = _pendingTransportOperations.find(key);
    if (pending != _pendingTransportOperations.end())
        pendingOperation = pending->second;

    SharedOperation shutdown = makeOperation();
    _shutdownTasks[key] = shutdown;
    runOperation(shutdown, runShutdown(std::move(client), pendingOperation, shutdown));
    return shutdown;
}

QCoro::Task<> WebSocketConnectionCoordinator::runShutdown(Adapter client, SharedOperation pendingOperation,
                                                          SharedOperation shutdown)
{
    auto alive = _alive.token();
    // Waiting for the running operation first keeps the disconnect from overlapping with it. With
    // 2000 ms for each phase, a stuck client holds the shutdown for about four seconds.
    if (pendingOperation)
        co_await _awaitShutdownPhase(pendingOperation->wait(), QStringLiteral("pending transport operation"));
    co_await _awaitShutdownPhase(client->disconnect(), QStringLiteral("transport disconnect"));
    if (!alive)
        co_return;
    const AdapterKey key = client.get();
    auto pending = _pendingTransportOperations.find(key);
    // Also removes an operation that overran its phase and is still running, but not a different
    // one recorded since.
    if (pending != _pendingTransportOperations.end() && pending->second == pendingOperation)
        _pendingTransportOperations.erase(pending);
    auto task = _shutdownTasks.find(key);
    if (task != _shutdownTasks.end() && task->second == shutdown)
        _shutdownTasks.erase(task);
}

// A phase that overruns is left running; the shutdown moves on without it.
QCoro::Task<> WebSocketConnectionCoordinator::_awaitShutdownPhase(QCoro::Task<> phase, QString name)
{
    try {
        co_await withTimeout(std::move(phase), shutdownPhaseLimit, name, _clock);
    } catch (...) {
        logLine(logTag, name + QStringLiteral(" failed during shutdown: ") + currentExceptionText());
    }
}

QCoro::Task<> WebSocketConnectionCoordinator::disconnect()
{
    auto alive = _alive.token();
    // Raised before anything else, so a connect suspended at a wait finds itself stale when it
    // resumes and retires what it built.
    ++_generation;
    _setConnected();

    if (Adapter detached = takeCurrentClient()) {
        _callbackScopes[detached.get()] = WebSocketClientCallbackScope::invalidated;
        _retiringClients[detached.get()] = detached;
    }

    // A copy, because the waits below let other coroutines add to or erase from the map while this
    // loop runs.
    std::vector<Adapter> retiring;
    for (const auto &[key, client] : _retiringClients)
        retiring.push_back(client);
    for (const Adapter &client : retiring) {
        try {
            SharedOperation shutdown = _disconnectClient(client);
            co_await shutdown->wait();
        } catch (...) {
            logLine(logTag, QStringLiteral("transport disconnect failed: ") + currentExceptionText());
        }
        if (!alive)
            co_return;
        _retiringClients.erase(client.get());
        _callbackScopes.erase(client.get());
    }
}

QCoro::Task<> WebSocketConnectionCoordinator::runHealthCheck(bool isOnline)
{
    // The limit itself still passes: with the last frame at 10 000 ms, a check at 100 000 does
    // nothing and one at 100 001 reconnects.
    const bool silentTooLong = _clock.nowMs() - _lastInboundMs > healthSilenceLimit.count();
    if (!_isConnected || !isOnline || !silentTooLong)
        co_return;
    try {
        co_await forceReconnect();
    } catch (...) {
        logLine(logTag, QStringLiteral("health reconnect failed: ") + currentExceptionText());
    }
}

QCoro::Task<> WebSocketConnectionCoordinator::onConnectivityChanged(bool isOnline)
{
    // A client that is still connecting is handled by forceReconnect, which waits for the running
    // operation.
    if (!isOnline || _isConnected)
        co_return;
    try {
        co_await forceReconnect();
    } catch (...) {
        logLine(logTag, QStringLiteral("connectivity reconnect failed: ") + currentExceptionText());
    }
}

void WebSocketConnectionCoordinator::markFrameReceived()
{
    _lastInboundMs = _clock.nowMs();
}
