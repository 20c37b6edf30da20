/*
 * Wraps another adapter and forwards every operation unchanged except disconnect(). That one runs
 * through a shared state holding the operation in progress and a flag for success, which the
 * coroutines keep alive by their own pointers.
 */
#include "services/realtime/disconnect_once_websocket_client_adapter.h"

#include <exception>

DisconnectOnceWebSocketClientAdapter::DisconnectOnceWebSocketClientAdapter(
    std::shared_ptr<WebSocketClientAdapter> inner)
    : _state(std::make_shared<State>())
{
    // The inner adapter must not be null, as every method uses it unchecked.
    _state->inner = std::move(inner);
}

QCoro::Task<> DisconnectOnceWebSocketClientAdapter::connect()
{
    return _state->inner->connect();
}

QCoro::Task<> DisconnectOnceWebSocketClientAdapter::disconnect()
{
    auto state = _state;
    if (state->_disconnected)
        co_return;
    SharedOperation running = state->_disconnectOperation;
    if (!running) {
        // Recorded before it starts: a disconnect that ends at once clears its own record.
        running = makeOperation();
        state->_disconnectOperation = running;
        runOperation(running, runDisconnect(state, running));
    }
    // The local pointer is still valid if runDisconnect() has already cleared the record, so the
    // first caller can wait on an operation that has ended.
    co_await running->wait();
}

QCoro::Task<> DisconnectOnceWebSocketClientAdapter::runDisconnect(std::shared_ptr<State> state,
                                                                  SharedOperation operation)
{
    std::exception_ptr error;
    try {
        co_await state->inner->disconnect();
    } catch (...) {
        error = std::current_exception();
    }
    // Cleared on success and failure alike, but only if the record is still this run's own.
    if (state->_disconnectOperation == operation)
        state->_disconnectOperation.reset();
    // Rethrowing before the flag is set keeps a failed disconnect from counting as done.
    if (error)
        std::rethrow_exception(error);
    state->_disconnected = true;
}

QCoro::Task<> DisconnectOnceWebSocketClientAdapter::forceReconnect()
{
    return _state->inner->forceReconnect();
}

QCoro::Task<QString> DisconnectOnceWebSocketClientAdapter::send(QJsonObject payload, QString clientMsgId)
{
    return _state->inner->send(std::move(payload), std::move(clientMsgId));
}

void DisconnectOnceWebSocketClientAdapter::sendRaw(QJsonObject frame)
{
    _state->inner->sendRaw(std::move(frame));
}

QCoro::Task<> DisconnectOnceWebSocketClientAdapter::confirmStored(QString clientMsgId)
{
    return _state->inner->confirmStored(std::move(clientMsgId));
}
