/*
 * Gives the community chat tests a notifier whose server answers, sockets and clock the test
 * controls. A test sets the scripted answers, builds the chat through make() or opened(), and then
 * reads its state next to the lists in which the service callbacks note what was asked. The
 * callbacks read the fixture's members when they are called, so an answer changed halfway through
 * a test applies from the next request on. connectChannel() has to run before opened() if the
 * opening is to find a live connection. Teardown ends the notifier first, while the database, the
 * cache and the sockets it works with still exist.
 */
#pragma once

#include "platform/async/task_helpers.h"
#include "platform/log/log.h"
#include "providers/community_chat/community_chat_notifier.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"
#include "services/chat/local_db_service.h"
#include "services/database/app_database.h"
#include "services/realtime/fake_websocket_client.h"
#include "services/realtime/websocket_service.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace community_chat_testing {

constexpr qint64 me = 1;
constexpr qint64 peer = 2;
constexpr qint64 communityId = 12;
constexpr qint64 conversationId = 90;

inline RawApiResponse success(const QJsonValue &data)
{
    RawApiResponse response;
    response.success = true;
    response.data = data;
    return response;
}

// The status of 400 is what sets this apart from noAnswer(): here the server has spoken, so the
// send may be shown as failed.
inline RawApiResponse refused(const QString &message, bool retryable)
{
    RawApiResponse response;
    response.message = message;
    response.statusCode = 400;
    response.retryable = retryable;
    return response;
}

// What the client makes of a send whose answer never came (its time limit
// ran out, the connection was cut): an answer without a status.
inline RawApiResponse noAnswer()
{
    RawApiResponse response;
    response.message = QStringLiteral("Network error");
    response.retryable = true;
    return response;
}

// A server row of the community, `minute` minutes after 2026-12-01 08:00 UTC.
inline QJsonObject row(qint64 id, qint64 sender, const QString &content, int minute)
{
    // Minute 60 gives 09:00 UTC, which is the time SetUp() puts on the clock; a row of minute 61
    // is therefore one minute ahead of a message sent at the start of a test.
    const QDateTime time = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC).addSecs(60 * minute);
    return {{"id", id},
            {"conversation_id", conversationId},
            {"community_id", communityId},
            {"sender_id", sender},
            {"content", content},
            {"message_type", "text"},
            {"created_at", time.toString(Qt::ISODate)}};
}

// The rows keep the order they are given in, so a test can hand over a page newest first. Without
// `withConversation` the page names no conversation, as for older pages or a community that has
// none yet.
inline QJsonObject page(const QList<QJsonObject> &rows, bool hasMore, bool withConversation = true)
{
    QJsonArray list;
    for (const QJsonObject &r : rows)
        list.append(r);
    QJsonObject data{{"messages", list}, {"has_more", hasMore}};
    if (withConversation)
        data.insert("conversation", QJsonObject{{"id", conversationId}, {"community_id", communityId}});
    return data;
}

// The membership's own id differs from the user's (user 2 has membership 20), so code that mixes
// up the two finds nobody.
inline QJsonObject member(qint64 userId, const QString &name, bool online, const QString &role = "member")
{
    return {{"id", userId * 10},
            {"community_id", communityId},
            {"user_id", userId},
            {"role", role},
            {"user", QJsonObject{{"id", userId}, {"username", name}, {"is_online", online}}}};
}

// A notifier of community 12 over a real data layer and cache database in a
// temporary folder, a WebSocket service over fake clients, scripted server
// answers and a manual clock.
class CommunityChatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink goes in before the database is opened, so lines logged while it opens are kept
        // for the printout of a failed test.
        _previousSink = setLogSink([this](const QString &line) { log.append(line); });
        layer.setLocalDbService(localDb);
        testing_support::await(localDb.init(QStringLiteral("1")));
        clock.setNow(QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
    }
    void TearDown() override
    {
        // The notifier has to be gone before the database identity is reset, or its last steps
        // would run against a closed store. The sink is put back only after that, because it
        // writes into this fixture's `log` and must not outlive it.
        release();
        settle();
        testing_support::await(localDb.resetIdentity());
        setLogSink(_previousSink);
        if (HasFailure())
            std::cerr << log.join(QLatin1Char('\n')).toStdString() << std::endl;
    }

    CommunityChatNotifier::Services services()
    {
        CommunityChatNotifier::Services s;
        // The request is noted before the throw, so a failed one counts as asked too. The newest
        // page is noted as 0, an older one by the id it was asked before.
        s.getChat = [this](qint64, std::optional<qint64> beforeId) -> QCoro::Task<RawApiResponse> {
            chatAsked << beforeId.value_or(0);
            if (chatThrows)
                throw std::runtime_error("offline");
            // An older page nobody scripted is empty with no more behind it, so a history load
            // past the script ends instead of failing.
            co_return beforeId ? olderPages.value(*beforeId, success(page({}, false, false))) : newest;
        };
        s.getMessagesAround = [this](qint64, qint64 target) -> QCoro::Task<RawApiResponse> {
            aroundAsked << target;
            co_return RawApiResponse(around);
        };
        s.getMembers = [this](qint64) -> QCoro::Task<RawApiResponse> {
            ++membersAsked;
            if (membersThrow)
                throw std::runtime_error("offline");
            co_return RawApiResponse(members);
        };
        // The order of the checks decides the outcome: the message is always noted, then a throw
        // wins over a held answer, and a held answer wins over `sendAnswer`. With none of them
        // set, the server accepts the message and echoes it.
        s.sendMessage = [this](qint64, CommunityApiService::ChatMessage message) -> QCoro::Task<RawApiResponse> {
            sent << message;
            if (sendThrows)
                throw std::runtime_error("socket closed");
            if (holdSends) {
                // The coroutine shares ownership of the pending answer with the list, so a test
                // may clear `heldSends` between cases without destroying an answer that is still
                // awaited.
                auto held = std::make_shared<Pending<RawApiResponse>>();
                heldSends << held;
                auto waiting = held->wait();
                co_return co_await std::move(waiting);
            }
            co_return sendAnswer ? *sendAnswer : echo(message);
        };
        s.recallMessage = [this](qint64, qint64 id) -> QCoro::Task<RawApiResponse> {
            recalled << id;
            co_return RawApiResponse(recallAnswer);
        };
        // Notes only reads reported through the REST API; those sent over the socket show up as
        // frames instead, so a test can tell which way was taken.
        s.markRead = [this](qint64 id) -> QCoro::Task<RawApiResponse> {
            restReads << id;
            co_return success(QJsonObject());
        };
        s.webSocket = &ws;
        s.dataLayer = &layer;
        s.currentUser = [] {
            User user;
            user.id = me;
            user.username = QStringLiteral("me");
            user.displayName = QStringLiteral("小明");
            return std::optional<User>(user);
        };
        s.playSendSound = [this] { ++sounds; };
        s.syncPreview = [this](std::optional<qint64> id, const QString &text, const QString &type) {
            // A missing conversation id is written as "-", so "90 hello text" and "- hello text"
            // tell a known conversation from none. Filling in the three strings in one call keeps
            // a "%1" typed in a message from being replaced.
            previews << QStringLiteral("%1 %2 %3").arg(id ? QString::number(*id) : QStringLiteral("-"), text, type);
        };
        s.clearUnread = [this](qint64 id) { clearedUnread << id; };
        s.clock = &clock;
        return s;
    }

    // The server's row for a message sent as `message`: a new id, the client id echoed.
    RawApiResponse echo(const CommunityApiService::ChatMessage &message)
    {
        // Each call takes a new id, the first being 501. A test that needs the same stored row
        // twice, as an event and as an answer, has to keep one result and use it for both.
        QJsonObject r = row(++lastServerId, me, message.content, 60);
        r.insert("message_type", message.messageType);
        if (message.mediaUrl)
            r.insert("media_url", *message.mediaUrl);
        if (message.clientMsgId)
            r.insert("client_msg_id", *message.clientMsgId);
        return success(QJsonObject{{"message", r}});
    }

    // Lets the notifier go as the chat screen does; it ends once its running steps have.
    void release()
    {
        if (!notifier)
            return;
        // Disposing comes first, so that the answers completed below reach a notifier that has
        // already ended.
        notifier->dispose();
        // A send that starts while the notifier winds down is then answered at once; held, it
        // would keep the notifier from ever becoming idle.
        holdSends = false;
        for (const auto &held : std::as_const(heldSends))
            held->complete(refused(QStringLiteral("已关闭"), true));
        // Ownership leaves the unique_ptr here, since the notifier deletes itself once idle. The
        // QPointer turns null at that moment, which is what the wait below looks for.
        QPointer<CommunityChatNotifier> released = notifier.release();
        released->releaseWhenIdle();
        EXPECT_TRUE(testing_support::waitUntil([&] {
            // Processing events alone may leave deferred deletions pending outside a running event
            // loop, so they are sent explicitly in each round.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return released.isNull();
        }));
    }

    // Ends an earlier notifier first, so two never work on the same cache at once. References and
    // spies on the earlier one are of no use after this call.
    CommunityChatNotifier &make()
    {
        release();
        notifier = std::make_unique<CommunityChatNotifier>(communityId, services());
        return *notifier;
    }

    // A notifier whose opening has ended.
    CommunityChatNotifier &opened()
    {
        // Awaits the message and member loads one by one instead of calling open(), so a test goes
        // on only when both have ended. The settle() then runs follow-up work that neither task
        // waits for.
        make().subscribe();
        testing_support::await(notifier->loadMessages());
        testing_support::await(notifier->loadMembersForHeader());
        settle();
        return *notifier;
    }

    websocket_testing::FakeWebSocketClient &connectChannel()
    {
        testing_support::await(ws.connect());
        websocket_testing::FakeWebSocketClient &client = clients.last();
        // The test itself reports the authenticated state through the client's callback, and can
        // later report a disconnect through the same reference.
        client.callbacks.onConnectionStateChange(realtime::ConnectionState::authenticated);
        settle();
        return client;
    }

    // Searches each client the factory has built, so frames sent on a connection that was since
    // replaced are counted too.
    QList<QJsonObject> framesOfType(const QString &type) const
    {
        QList<QJsonObject> frames;
        for (const auto &client : clients.built)
            for (const QJsonObject &frame : client->rawFrames)
                if (frame.value("type") == type)
                    frames << frame;
        return frames;
    }

    // One round may queue work for the next, hence several. It waits for nothing, so work that
    // needs real time calls for waitUntil() instead.
    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    // Needs a notifier: before make() or opened(), and after release(), the pointer is null.
    const CommunityChatState &state() const { return notifier->state(); }

    // Ids are compared as text, so one stored as a number and one stored as a string read the
    // same.
    QStringList ids() const
    {
        QStringList result;
        for (const QJsonObject &r : notifier->state().messages)
            result << r.value("id").toVariant().toString();
        return result;
    }

    // Settles first so that cache writes already queued are seen. The loader handed to the query
    // answers null, so a key that is not cached reads as null.
    QJsonValue cached(const QString &key)
    {
        settle();
        return testing_support::await(layer.query(key, []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); }))
            .data;
    }

    // The order of these members matters, as each is built from those above it and destroyed
    // before them: the clock outlives the data layer, the layer outlives the local database, and
    // the client factory outlives the socket service.
    QTemporaryDir dir;
    ManualClock clock;
    DataLayer layer{clock};
    // Each account id opens its own database in the temporary folder, so a test can switch
    // accounts and look into the second one's cache.
    LocalDbService localDb{
        layer,
        [this](const QString &id) { return std::shared_ptr<AppDatabase>(AppDatabase::forUser(id, dir.path(), clock)); },
        [](const QString &) {}, clock};
    websocket_testing::FakeWebSocketClientFactory clients;
    // The lambda is called on the spot, because the dependencies have to be complete before the
    // service is constructed.
    WebSocketService ws{[this] {
        WebSocketService::Dependencies deps;
        deps.clock = &clock;
        deps.tokenSource = [] { return std::optional<QString>(QStringLiteral("tok")); };
        deps.clientFactory = clients.factory();
        deps.endpoint = QStringLiteral("https://karvo.test/ws");
        deps.recordDiagnostics = false;
        return deps;
    }()};

    RawApiResponse newest = success(page({}, false));
    // Keyed by the message id the page is asked before: olderPages[30] answers the request for
    // rows older than 30.
    QHash<qint64, RawApiResponse> olderPages;
    RawApiResponse around;
    RawApiResponse members = success(QJsonObject{{"members", QJsonArray()}});
    // While empty, a send is accepted and echoed; a value answers each send the same way until it
    // is changed.
    std::optional<RawApiResponse> sendAnswer;
    RawApiResponse recallAnswer = success(QJsonObject{{"message", "ok"}});
    bool chatThrows = false;
    bool membersThrow = false;
    bool sendThrows = false;
    // Leaves sends unanswered in `heldSends`, in the order they were made, until the test
    // completes them.
    bool holdSends = false;
    qint64 lastServerId = 500;
    QList<qint64> chatAsked;
    QList<qint64> aroundAsked;
    int membersAsked = 0;
    QList<CommunityApiService::ChatMessage> sent;
    QList<std::shared_ptr<Pending<RawApiResponse>>> heldSends;
    QList<qint64> recalled;
    QList<qint64> restReads;
    QList<qint64> clearedUnread;
    QStringList previews;
    int sounds = 0;
    std::unique_ptr<CommunityChatNotifier> notifier;
    QStringList log;

private:
    LogSink _previousSink;
};

} // namespace community_chat_testing
