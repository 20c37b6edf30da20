#pragma once

#include "models/conversation.h"
#include "models/message.h"
#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"
#include "services/cache/cache_memory_level.h"
#include "services/cache/cache_store.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

class LocalDbService;

enum class CacheSource { memory, local, remote };

// "CacheSource." followed by the value's name, as console lines print it.
QString cacheSourceText(CacheSource source);

struct QueryResult {
    QJsonValue data; // null when nothing was cached or fetched
    CacheSource source = CacheSource::remote;
};

// The client's cache of API results: memory first, then the signed-in user's
// database, then the caller's fetch, whose result is written back to both.
// Every key stored in memory is announced on changes(), after the step that
// stored it. Callers treat returned values as read-only.
class DataLayer : public QObject {
    Q_OBJECT

public:
    // A fetch answers a JSON value; null means "nothing", which is not cached.
    using Fetch = std::function<QCoro::Task<QJsonValue>()>;

    static const QString logoutEvent; // "__auth:logout"

    explicit DataLayer(Clock &clock = Clock::system(), QObject *parent = nullptr);

    static DataLayer &instance();

    QCoro::Task<QueryResult> query(QString key, Fetch fetch, bool forceRefresh = false);
    // Memory at once, before anything is awaited; then the database, whose
    // failures are swallowed. Without a time to live the key's domain decides.
    QCoro::Task<> write(QString key, QJsonValue data, std::optional<qint64> ttlSeconds = std::nullopt);
    // A key, or a pattern holding "*"; database failures are swallowed.
    QCoro::Task<> invalidate(QString keyOrPattern);
    // Applies the database's queued changes, oldest first: {"synced": n, "failed": n}.
    QCoro::Task<QJsonObject> flushOfflineQueue();

    // Sign-out or user switch: forgets both levels and the running fetches,
    // lets go of the database and announces "__auth:logout". Fetches already
    // running still answer their callers but store nothing any more.
    void clearAll();

    // The signed-in user's database, handed over when it was opened.
    void setDatabase(std::shared_ptr<CacheStore> database);
    bool hasDatabase() const { return _db != nullptr; }

    // Opens the user's database through the chat persistence service.
    QCoro::Task<> initDb(QString userId);
    // Closes the user's database, keeping in its file only the messages the
    // user has not seen sent; run clearAll() first.
    QCoro::Task<> closeDb();

    // The chat persistence of the messaging state, through one object.
    QCoro::Task<> persistMessage(Message message);
    QCoro::Task<> persistMessages(QList<Message> messages);
    QCoro::Task<> persistConversations(QList<Conversation> conversations);
    QCoro::Task<> updateConvLastMessage(qint64 conversationId, QString preview, QDateTime time,
                                        qint64 unreadIncrement = 0);
    QCoro::Task<> deletePersistedMessage(qint64 messageId);
    // A sent message replaces its local row at once (never both, never neither).
    QCoro::Task<> replacePersistedMessage(qint64 previousId, Message message);
    // Every stored message still on its way out, oldest first.
    QCoro::Task<QList<Message>> loadUnsentMessagesFromDb();
    QCoro::Task<> markMessageRead(qint64 messageId);
    // The conversation's messages newest first, 50 from the offset.
    QCoro::Task<QList<Message>> loadMessagesFromDb(qint64 conversationId, qint64 offset = 0);
    QCoro::Task<QList<Conversation>> loadConversationsFromDb();
    QCoro::Task<qint64> pruneMessages(qint64 conversationId);
    // A community chat's rows sent from this device and not confirmed: kept
    // in the signed-in user's database apart from the cache, so that they
    // outlive its time to live and the end of the session.
    QCoro::Task<> keepUnsentCommunityRow(qint64 communityId, QJsonObject row);
    QCoro::Task<QList<QJsonObject>> loadUnsentCommunityRows(qint64 communityId);
    QCoro::Task<> forgetUnsentCommunityRow(QString clientMsgId);

    // The chat persistence service the wrappers reach; the process-wide one unless set.
    void setLocalDbService(LocalDbService &service) { _localDb = &service; }

Q_SIGNALS:
    void changes(const QString &key);

private:
    // Joiners wait for `done` and then read `value`: a value handed out
    // through the awaited result itself would reach only the first of them.
    struct FlightState {
        Pending<void> done;
        QJsonValue value;
    };
    struct Flight {
        quint64 id;
        std::shared_ptr<FlightState> state;
    };

    LocalDbService &localDb();
    void _addL1(const QString &key, const QJsonValue &data);
    void announce(const QString &key);
    QCoro::Task<std::optional<QJsonValue>> readDatabase(QString key, quint64 generation);
    QCoro::Task<QJsonValue> fetchAndStore(QString key, Fetch fetch, quint64 generation);
    void endFlight(const QString &key, quint64 flightId);
    QCoro::Task<bool> applyQueuedChange(std::shared_ptr<CacheStore> db, QueuedCacheChange change);

    Clock &_clock;
    CacheMemoryLevel _memory;
    QHash<QString, Flight> _inFlight;
    std::shared_ptr<CacheStore> _db;
    LocalDbService *_localDb = nullptr;
    quint64 _generation = 0; // raised by clearAll; older work stores nothing
    quint64 _nextFlightId = 0;
    // Time to live in seconds by the key's domain.
    static qint64 _ttlFor(const QString &key);
    friend class DataLayerTestAccess;
};
