#pragma once

#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"
#include "providers/messages/messages_notifier.h"
#include "realtime/database/app_database.h"
#include "services/cache/data_layer.h"
#include "services/chat/local_db_service.h"
#include "services/database/app_database.h"
#include "services/realtime/reliable_websocket_client_adapter.h"
#include "services/realtime/websocket_service.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_websocket_hub.h"
#include "support/fake_backend/realtime_routes.h"
#include "support/fake_backend/wait_until.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

// The chat tests that run the client's real channel against the fake backend.
namespace messages_end_to_end {

using testing_support::await;
using testing_support::waitUntil;

constexpr qint64 meInChat = 1;
constexpr qint64 peer = 2;
constexpr qint64 conversationId = 7;

// The server's first page of the conversation, newest first; none when the server has no answer.
using FirstPage = std::function<std::optional<QJsonObject>()>;

inline QCoro::Task<RawApiResponse> pageAnswer(std::optional<QJsonObject> page)
{
    RawApiResponse response;
    response.success = page.has_value();
    if (page)
        response.data = *page;
    co_return response;
}

// One run of the client over the same data folder: the user's cache
// database, the channel's outbox database, the WebSocket service and the
// conversation's state. Ending a run destroys every object, as quitting does.
struct ClientRun {
    ClientRun(const QString &folder, quint16 port, ManualClock &clock, FirstPage firstPage = {})
        : layer(clock), localDb(
                            layer,
                            [folder, &clock](const QString &id) {
        return std::shared_ptr<AppDatabase>(AppDatabase::forUser(id, folder, clock));
                            },
                            [](const QString &) {}, clock),
    channelDatabase(folder + QStringLiteral("/ws_cache.db"))
    {
        layer.setLocalDbService(localDb);
        await(localDb.init(QStringLiteral("1")));
        WebSocketService::Dependencies deps;
        deps.clock = &clock;
        deps.tokenSource = [] { return std::optional<QString>(QStringLiteral("tok")); };
        deps.clientFactory = [this, &clock](const QString &url, WebSocketClientCallbacks callbacks) {
            return std::make_shared<ReliableWebSocketClientAdapter>(url, std::move(callbacks), channelDatabase, clock);
        };
        deps.endpoint = QStringLiteral("http://127.0.0.1:%1/ws").arg(port);
        deps.recordDiagnostics = false;
        service = std::make_unique<WebSocketService>(deps);
        MessagesNotifier::Services services;
        services.getMessages = [firstPage](qint64, int page) {
            return pageAnswer(page == 1 && firstPage ? firstPage() : std::nullopt);
        };
        // Nothing to catch up on; the request itself shows that the load reached its last step.
        services.getMessagesAfter = [this](qint64, qint64) {
            ++catchUpsAsked;
            return pageAnswer(std::nullopt);
        };
        services.getMessagesAround = [this](qint64, qint64 target) {
            return pageAnswer(aroundPage ? aroundPage(target) : std::nullopt);
        };
        services.webSocket = service.get();
        services.dataLayer = &layer;
        services.clock = &clock;
        services.isConversationOpen = [this](qint64) { return seen; };
        services.isConversationSeen = [this](qint64) { return seen; };
        services.withdrawSend = [this](QString clientMsgId) -> QCoro::Task<> {
            co_await channelDatabase.withdrawPending(clientMsgId);
        };
        notifier = std::make_unique<MessagesNotifier>(conversationId, MessagesNotifier::OnMessageSent{}, services);
        startDetached(service->connect(), QStringLiteral("test connect"));
        notifier->init(meInChat, std::nullopt);
    }

    ~ClientRun()
    {
        notifier.reset();
        await(service->disconnect());
        service.reset();
        await(localDb.resetIdentity());
    }

    const QList<Message> &messages() const { return notifier->state().messages; }

    // The stored rows of the conversation, newest first, once the detached writes ran.
    QList<Message> storedRows()
    {
        QList<Message> rows;
        for (int round = 0; round < 3; ++round)
            rows = await(localDb.getMessages(conversationId, 10'000));
        return rows;
    }

    DataLayer layer;
    LocalDbService localDb;
    realtime::AppDatabase channelDatabase;
    std::unique_ptr<WebSocketService> service;
    std::unique_ptr<MessagesNotifier> notifier;
    int catchUpsAsked = 0;
    bool seen = false; // the chat is open in the active window
    // The server's window around a quoted message; none when unset.
    std::function<std::optional<QJsonObject>(qint64 target)> aroundPage;
};

// The message state of one conversation over the whole real path: send
// queue, WebSocket service, reliable client and its outbox database, the fake
// hub on loopback, and the user's cache database. Time moves only through the
// manual clock; loopback traffic needs the event loop.
class MessagesEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(hub.listen(0), 0);
        // As the real server: the author gets the stored message back, stamped with the server's time.
        routes.setServerClock([this] { return clock.nowMs(); });
        routes.setEchoesSends(true);
        routes.setOnAccepted([this](const QJsonObject &stored) { serverHistory << stored; });
        startRun();
    }

    void TearDown() override { run.reset(); }

    // A run on the test's data folder, once connected and loaded.
    void startRun()
    {
        run.emplace(dir.path(), hub.port(), clock, [this] { return serverFirstPage(); });
        ASSERT_TRUE(waitUntil([&] { return run->service->isConnected() && !run->notifier->state().isLoading; }));
    }

    const QList<Message> &messages() const { return run->messages(); }

    // Lets time pass a second at a time until the channel, dropped once, is
    // back on its second connection (reconnects are due to the clock).
    bool reconnectAsTimePasses()
    {
        const auto reconnected = [&] { return hub.connectionCount() == 2 && run->service->isConnected(); };
        for (int second = 0; second < 60 && !waitUntil(reconnected, 20); ++second)
            clock.advance(std::chrono::seconds(1));
        return reconnected();
    }

    // The ids of the messages shown, newest first.
    QList<qint64> shownIds() const
    {
        QList<qint64> ids;
        for (const Message &m : messages())
            ids << m.id;
        return ids;
    }

    QList<qint64> serverIdsNewestFirst() const
    {
        QList<qint64> ids;
        for (const QJsonObject &m : serverHistory)
            ids.prepend(m.value("id").toInteger());
        return ids;
    }

    QList<qint64> storedIds()
    {
        QList<qint64> ids;
        for (const Message &row : run->storedRows())
            ids << row.id;
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Stored on the server and pushed to the user (or only numbered and kept
    // for a sync, when not live); returns its id.
    qint64 pushFromPeer(int n, bool live = true)
    {
        const QJsonObject data{{"id", routes.nextMessageId()},
                               {"conversation_id", conversationId},
                               {"sender_id", peer},
                               {"content", QStringLiteral("对方%1").arg(n)},
                               {"message_type", "text"},
                               {"created_at", clock.nowMs()}};
        serverHistory << data;
        const QJsonObject event{{"event", "new_message"}, {"conversation_id", conversationId}, {"data", data}};
        if (live)
            routes.push(event);
        else
            routes.record(event);
        return data.value("id").toInteger();
    }

    std::optional<QJsonObject> serverFirstPage() const
    {
        QJsonArray newestFirst;
        for (qsizetype i = serverHistory.size() - 1; i >= 0 && newestFirst.size() < MessagesNotifier::pageSize; --i)
            newestFirst << serverHistory.at(i);
        return QJsonObject{{"messages", newestFirst}, {"has_more", serverHistory.size() > newestFirst.size()}};
    }

    QTemporaryDir dir;
    ManualClock clock;
    FakeWebSocketHub hub;
    RealtimeRoutes routes{hub};
    QList<QJsonObject> serverHistory; // in the order the server stored them
    std::optional<ClientRun> run;
};

} // namespace messages_end_to_end
