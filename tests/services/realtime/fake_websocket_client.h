#pragma once

#include "platform/async/task_helpers.h"
#include "services/realtime/websocket_client_adapter.h"
#include "services/realtime/websocket_client_callbacks.h"
#include "support/fake_backend/wait_until.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace websocket_testing {

// A hand-held stand-in for one real-time client: counts its calls, holds an
// operation open until the test releases it, and lets the test raise the
// callbacks it was built with.
class FakeWebSocketClient final : public WebSocketClientAdapter {
public:
    FakeWebSocketClient(QString url, WebSocketClientCallbacks callbacks)
        : url(std::move(url)), callbacks(std::move(callbacks))
    {
    }

    QCoro::Task<> connect() override
    {
        ++connectCalls;
        if (auto gate = connectGate)
            co_await gate->wait();
    }
    QCoro::Task<> disconnect() override
    {
        ++disconnectCalls;
        if (auto gate = disconnectGate)
            co_await gate->wait();
    }
    QCoro::Task<> forceReconnect() override
    {
        ++forceReconnectCalls;
        if (auto gate = reconnectGate)
            co_await gate->wait();
    }
    QCoro::Task<QString> send(QJsonObject payload, QString clientMsgId) override
    {
        sent.append(payload);
        if (sendError)
            throw std::runtime_error(sendError->toStdString());
        const QString id = clientMsgId.isEmpty() ? QStringLiteral("cm-%1").arg(sent.size()) : clientMsgId;
        sentClientMsgIds.append(id);
        co_return id;
    }
    void sendRaw(QJsonObject frame) override { rawFrames.append(frame); }
    QCoro::Task<> confirmStored(QString clientMsgId) override
    {
        confirmedStored.append(clientMsgId);
        co_return;
    }

    QString url;
    WebSocketClientCallbacks callbacks;
    int connectCalls = 0;
    int disconnectCalls = 0;
    int forceReconnectCalls = 0;
    QList<QJsonObject> sent;
    QStringList sentClientMsgIds; // the id each send went out under
    QList<QJsonObject> rawFrames;
    QStringList confirmedStored;
    std::optional<QString> sendError;
    // While set, the operation waits for the test to complete or fail it.
    std::shared_ptr<Pending<void>> connectGate;
    std::shared_ptr<Pending<void>> disconnectGate;
    std::shared_ptr<Pending<void>> reconnectGate;
};

// Builds fake clients and keeps every one of them; `prepare` runs on each
// client before it is handed out, so a test can hold its operations.
struct FakeWebSocketClientFactory {
    std::vector<std::shared_ptr<FakeWebSocketClient>> built;
    std::function<void(FakeWebSocketClient &)> prepare;

    auto factory()
    {
        return
            [this](const QString &url, WebSocketClientCallbacks callbacks) -> std::shared_ptr<WebSocketClientAdapter> {
                auto client = std::make_shared<FakeWebSocketClient>(url, std::move(callbacks));
                if (prepare)
                    prepare(*client);
                built.push_back(client);
                return client;
            };
    }
    FakeWebSocketClient &last() { return *built.back(); }
};

// A void task started now and watched from outside while the test acts.
struct Running {
    bool done = false;
    std::exception_ptr error;
};

inline QCoro::Task<> watch(QCoro::Task<> task, std::shared_ptr<Running> state)
{
    try {
        co_await std::move(task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
}

inline std::shared_ptr<Running> start(QCoro::Task<> task)
{
    auto state = std::make_shared<Running>();
    watch(std::move(task), state);
    return state;
}

inline bool waitDone(const std::shared_ptr<Running> &state)
{
    return testing_support::waitUntil([state] { return state->done; });
}

inline std::shared_ptr<Pending<void>> gate()
{
    return std::make_shared<Pending<void>>();
}

} // namespace websocket_testing
