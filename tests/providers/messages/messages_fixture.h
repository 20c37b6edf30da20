/*
 * Sets up what a MessagesNotifier test needs and records what the notifier does with it. A test
 * scripts server answers in plain fields, builds the notifier with make() or opened(), then drives
 * it through channel events, its own calls and the clock. The service lambdas read those fields
 * when they are called, so an answer can be swapped between two requests. Results are read from
 * the notifier's state, the stored rows, the cached page and the frames sent. Work runs on the Qt
 * event loop, so storedIds() and cached() call settle() before they look.
 */
#pragma once

#include "platform/log/log.h"
#include "providers/messages/messages_notifier.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"
#include "services/chat/local_db_service.h"
#include "services/database/app_database.h"
#include "services/realtime/fake_websocket_client.h"
#include "services/realtime/websocket_service.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>

#include <iostream>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace messages_testing {

// The signed-in user. SetUp opens the database for the same number as text, and currentUserId
// answers with it, so the three have to change together.
constexpr qint64 me = 1;
constexpr qint64 peer = 2;
constexpr qint64 conversationId = 7;

inline RawApiResponse success(const QJsonValue &data)
{
    RawApiResponse response;
    response.success = true;
    response.data = data;
    return response;
}

// A server message of conversation 7, `minute` minutes after 2026-12-01 08:00 UTC.
inline QJsonObject serverMessage(qint64 id, qint64 sender, const QString &content, int minute,
                                 const QString &clientMsgId = QString())
{
    const QDateTime time = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC).addSecs(60 * minute);
    QJsonObject message{{"id", id},
                        {"conversation_id", conversationId},
                        {"sender_id", sender},
                        {"content", content},
                        {"message_type", "text"},
                        {"created_at", time.toString(Qt::ISODate)}};
    // Without a client id the key is left out altogether, as in a message that never had one,
    // instead of being sent as an empty text.
    if (!clientMsgId.isEmpty())
        message.insert("client_msg_id", clientMsgId);
    return message;
}

// `count` messages with ids first, first + 1, ... each a minute newer.
inline QJsonArray serverMessages(qint64 first, int count, int firstMinute = 0)
{
    QJsonArray list;
    // Senders alternate, starting with the peer: serverMessages(100, 2) gives 100 from the peer
    // and 101 from me, at minutes 0 and 1.
    for (int i = 0; i < count; ++i)
        list.append(
            serverMessage(first + i, i % 2 ? me : peer, QStringLiteral("消息%1").arg(first + i), firstMinute + i));
    return list;
}

// A notifier of conversation 7 over a real data layer and database in a
// temporary folder, a WebSocket service over fake clients, scripted server
// answers and a manual clock.
class MessagesNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Log lines are collected quietly and printed by TearDown if the test failed. The sink
        // captures this fixture, so the previous one is kept to be put back.
        _previousSink = setLogSink([this](const QString &line) { log.append(line); });
        // The database service takes the layer in its constructor, so the layer can learn of the
        // database only afterwards, here.
        layer.setLocalDbService(localDb);
        testing_support::await(localDb.init(QStringLiteral("1")));
    }
    void TearDown() override
    {
        // The notifier goes first, so the answers completed below arrive when it no longer exists.
        notifier.reset();
        // Requests the test held and never answered end now, so no coroutine waits past the test.
        for (const auto &held : std::as_const(heldStatus))
            held->complete(RawApiResponse());
        // Still set only when no page request took it, since getMessages swaps it out on first
        // use.
        if (pageHold)
            pageHold->complete(RawApiResponse());
        // Lets the coroutines resumed above run before the database identity is taken away.
        settle();
        testing_support::await(localDb.resetIdentity());
        setLogSink(_previousSink);
        if (HasFailure())
            std::cerr << log.join(QLatin1Char('\n')).toStdString() << std::endl;
    }

    // Wires the notifier to the fixture. Each server call notes its arguments before it answers,
    // so a request that is held or throws is counted too.
    MessagesNotifier::Services services()
    {
        MessagesNotifier::Services s;
        s.getMessages = [this](qint64, int page) -> QCoro::Task<RawApiResponse> {
            pagesAsked << page;
            // Takes the hold for this one request; the next page request is answered from the
            // scripted pages again. The local pointer keeps the pending answer alive while the
            // coroutine waits on it.
            if (const auto hold = std::exchange(pageHold, nullptr)) {
                QCoro::Task<RawApiResponse> waiting = hold->wait();
                co_return co_await std::move(waiting);
            }
            // A page nobody scripted is an empty last page, so a test needs to script only the
            // pages it cares about.
            co_return pages.value(page, success(QJsonObject{{"messages", QJsonArray()}, {"has_more", false}}));
        };
        s.getMessagesAfter = [this](qint64, qint64 afterId) -> QCoro::Task<RawApiResponse> {
            afterIdsAsked << afterId;
            co_return after ? *after : success(QJsonObject{{"messages", QJsonArray()}});
        };
        s.getMessagesAround = [this](qint64, qint64 target) -> QCoro::Task<RawApiResponse> {
            aroundAsked << target;
            co_return RawApiResponse(around); // a copy: co_return moves lvalues
        };
        s.getUserStatus = [this](qint64 userId) -> QCoro::Task<RawApiResponse> {
            statusAsked << userId;
            // A status lookup stays open until the test completes it, which lets the test place
            // channel events between question and answer.
            auto held = std::make_shared<Pending<RawApiResponse>>();
            heldStatus << held;
            QCoro::Task<RawApiResponse> waiting = held->wait();
            co_return co_await std::move(waiting);
        };
        s.uploadBytes = [this](QString path, QByteArray bytes, QString fileName,
                               UploadProgress progress) -> QCoro::Task<UploadResponse> {
            uploads << QStringList{path, fileName, QString::fromUtf8(bytes)};
            // Reports are passed on as scripted, even with a total of 0 or more bytes sent than
            // the total.
            for (const auto &[sent, total] : std::as_const(progressReports))
                progress(sent, total);
            if (uploadThrows)
                throw std::runtime_error("socket closed");
            co_return UploadResponse(upload);
        };
        s.webSocket = &ws;
        s.dataLayer = &layer;
        s.currentUserId = [] { return std::optional<QString>(QStringLiteral("1")); };
        s.playSendSound = [this] { ++sounds; };
        // A chat that is seen is open as well, so setting chatSeen alone is enough for both
        // answers.
        s.isConversationOpen = [this](qint64 id) { return id == conversationId && (chatOpen || chatSeen); };
        s.isConversationSeen = [this](qint64 id) { return id == conversationId && chatSeen; };
        s.clock = &clock;
        return s;
    }

    // The new notifier is built before the assignment destroys an old one. A test that needs the
    // old one gone first, as after a restart, resets it itself.
    MessagesNotifier &make()
    {
        notifier = std::make_unique<MessagesNotifier>(
            conversationId,
            [this](qint64 id, const QString &content, const QString &type, const QDateTime &) {
            sentCallbacks << QStringLiteral("%1 %2 %3").arg(id).arg(content, type);
            },
            services());
        return *notifier;
    }

    // A notifier opened by the chat room, once its first load has ended.
    MessagesNotifier &opened()
    {
        // isLoading may still be false before the load has begun, so the wait also asks for one
        // page request more than there were before init().
        const qsizetype asked = pagesAsked.size();
        make().init(me, peer);
        EXPECT_TRUE(testing_support::waitUntil(
            [this, asked] { return pagesAsked.size() > asked && !notifier->state().isLoading; }));
        settle();
        return *notifier;
    }

    // Connects, then has the newest fake client report that it is authenticated, as no real server
    // does so.
    websocket_testing::FakeWebSocketClient &connectChannel()
    {
        testing_support::await(ws.connect());
        websocket_testing::FakeWebSocketClient &client = clients.last();
        client.callbacks.onConnectionStateChange(realtime::ConnectionState::authenticated);
        settle();
        return client;
    }

    // A seq of 0 stands for "the next one": events without an explicit number get 1, 2, 3 and so
    // on.
    void receive(const QJsonObject &event, qint64 seq = 0)
    {
        clients.last().callbacks.onMessage(event, seq ? seq : ++_seq);
        settle();
    }

    static QJsonObject newMessageEvent(const QJsonObject &message)
    {
        return {{"event", "new_message"}, {"conversation_id", message.value("conversation_id")}, {"data", message}};
    }

    // An event handled in one pass may queue another, hence ten passes. Nothing is awaited here; a
    // test that depends on a result uses waitUntil.
    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    const MessagesState &state() const { return notifier->state(); }

    QList<qint64> ids() const
    {
        QList<qint64> result;
        for (const Message &m : notifier->state().messages)
            result << m.id;
        return result;
    }

    // Gives -1 for an id that is not listed, which must not be used as an index.
    int indexOfId(qint64 id) const { return int(ids().indexOf(id)); }

    // The stored rows of the conversation, once the detached writes ran.
    QList<qint64> storedIds()
    {
        settle();
        QList<Message> rows;
        // Only the last read counts. The earlier ones give writes still under way more turns of
        // the event loop.
        for (int round = 0; round < 3; ++round)
            rows = testing_support::await(localDb.getMessages(conversationId, 1000));
        QList<qint64> result;
        for (const Message &m : std::as_const(rows))
            result << m.id;
        std::sort(result.begin(), result.end());
        return result;
    }

    QJsonValue cached(const QString &key)
    {
        settle();
        // The fetcher handed to the query answers null, so reading the cache here does not add to
        // the recorded server calls.
        return testing_support::await(layer.query(key, []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); }))
            .data;
    }

    QList<QJsonObject> framesOfType(const QString &type) const
    {
        QList<QJsonObject> frames;
        // Goes through the clients in the order they were built, so frames sent before a reconnect
        // are still counted.
        for (const auto &client : clients.built)
            for (const QJsonObject &frame : client->rawFrames)
                if (frame.value("type") == type)
                    frames << frame;
        return frames;
    }

    // Members are destroyed in reverse order: the notifier before the channel, the database, the
    // layer, the clock and the folder it depends on. Keep that order when adding one.
    QTemporaryDir dir;
    ManualClock clock;
    DataLayer layer{clock};
    LocalDbService localDb{
        layer,
        [this](const QString &id) { return std::shared_ptr<AppDatabase>(AppDatabase::forUser(id, dir.path(), clock)); },
        [](const QString &) {}, clock};
    websocket_testing::FakeWebSocketClientFactory clients;
    WebSocketService ws{[this] {
        WebSocketService::Dependencies deps;
        deps.clock = &clock;
        deps.tokenSource = [] { return std::optional<QString>(QStringLiteral("tok")); };
        deps.clientFactory = clients.factory();
        deps.endpoint = QStringLiteral("https://karvo.test/ws");
        deps.recordDiagnostics = false;
        deps.playNotificationSound = [this] { ++messageAlerts; };
        return deps;
    }()};
    int messageAlerts = 0; // the channel's alerts of a new message (its sound)

    QHash<int, RawApiResponse> pages;
    // While unset, a catch-up request gets an empty list.
    std::optional<RawApiResponse> after;
    RawApiResponse around;
    UploadResponse upload;
    bool uploadThrows = false;
    QList<std::pair<qint64, qint64>> progressReports;
    QList<int> pagesAsked;
    QList<qint64> afterIdsAsked;
    QList<qint64> aroundAsked;
    QList<qint64> statusAsked;
    QList<std::shared_ptr<Pending<RawApiResponse>>> heldStatus;
    std::shared_ptr<Pending<RawApiResponse>> pageHold; // the next page asked for waits for it
    QList<QStringList> uploads;
    QStringList sentCallbacks;
    int sounds = 0;
    bool chatOpen = false; // the chat room is open behind an inactive window
    bool chatSeen = false; // the chat room is open in the active window
    std::unique_ptr<MessagesNotifier> notifier;
    QStringList log;

private:
    LogSink _previousSink;
    qint64 _seq = 0;
};

} // namespace messages_testing
