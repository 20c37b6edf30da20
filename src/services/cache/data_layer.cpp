/*
 * Answers a query from memory, then from the database, then from a fetch that concurrent queries
 * for the same key share. Values found further down are copied into the levels above, and each
 * store in memory is announced. Work that waits notes the generation first and compares it
 * afterwards, so that results from before clearAll reach their caller but not the cache.
 * Coroutines also hold the store by shared pointer and watch the layer through a QPointer where
 * they use it after a wait. The chat persistence methods bypass all this and go straight to the
 * local database service.
 */
#include "services/cache/data_layer.h"

#include "services/cache/cache_envelope.h"
#include "services/cache/cache_manifest.h"
#include "services/cache/cache_pattern.h"
#include "services/cache/json_value_text.h"
#include "services/chat/local_db_service.h"

#include <QPointer>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds databaseReadLimit{2000};

// Only null and undefined count as nothing; false, 0 and an empty string are values and get
// stored.
bool isNothing(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

} // namespace

const QString DataLayer::logoutEvent = QStringLiteral("__auth:logout");

QString cacheSourceText(CacheSource source)
{
    switch (source) {
    case CacheSource::memory:
        return QStringLiteral("CacheSource.memory");
    case CacheSource::local:
        return QStringLiteral("CacheSource.local");
    case CacheSource::remote:
        break;
    }
    return QStringLiteral("CacheSource.remote");
}

DataLayer::DataLayer(Clock &clock, QObject *parent) : QObject(parent), _clock(clock), _memory(clock) {}

DataLayer &DataLayer::instance()
{
    static DataLayer *layer = new DataLayer(); // lives for the whole run
    return *layer;
}

// The text before the first ":" decides: "conv:12" lives 120 seconds, while a key of an unlisted
// domain lives 300.
qint64 DataLayer::_ttlFor(const QString &key)
{
    static const QHash<QString, qint64> byDomain{
        {QStringLiteral("conv"), 120}, {QStringLiteral("msg"), 300},   {QStringLiteral("feed"), 300},
        {QStringLiteral("user"), 600}, {QStringLiteral("notif"), 180},
    };
    return byDomain.value(CacheManifest::domainOf(key), 300);
}

// Until a store is set, and again after clearAll, query goes from memory straight to the fetch and
// write stops at memory.
void DataLayer::setDatabase(std::shared_ptr<CacheStore> database)
{
    _db = std::move(database);
}

void DataLayer::_addL1(const QString &key, const QJsonValue &data)
{
    _memory.put(key, data, _ttlFor(key));
    announce(key);
}

void DataLayer::announce(const QString &key)
{
    // Queued, so listeners run from the event loop and not in the middle of the storing code. The
    // lambda copies the key because the caller's reference may be gone by then.
    QMetaObject::invokeMethod(
        this, [this, key] { Q_EMIT changes(key); }, Qt::QueuedConnection);
}

QCoro::Task<QueryResult> DataLayer::query(QString key, Fetch fetch, bool forceRefresh)
{
    // Taken before the first wait, so a sign-out during the database read is noticed below.
    const quint64 generation = _generation;
    if (!forceRefresh) {
        if (std::optional<QJsonValue> hit = _memory.get(key))
            co_return QueryResult{*hit, CacheSource::memory};
        QPointer<DataLayer> self(this);
        QCoro::Task<std::optional<QJsonValue>> reading = readDatabase(key, generation);
        const std::optional<QJsonValue> stored = co_await std::move(reading);
        if (stored)
            co_return QueryResult{*stored, CacheSource::local};
        // The layer may have been destroyed during the wait, and the lines below use its members.
        if (!self)
            co_return QueryResult{};
    }
    // Even a forced refresh joins a fetch that is already running, and the caller's own fetch is
    // then not called. After a sign-out the entry may belong to the new session, so a query from
    // an older generation does not join it.
    const auto running = _inFlight.constFind(key);
    if (running != _inFlight.cend() && generation == _generation) {
        // The joiner needs its own share of the state, since the map entry can be erased while it
        // waits.
        const std::shared_ptr<FlightState> flight = running->state;
        QCoro::Task<> joining = flight->done.wait(); // rethrows the fetch's failure
        co_await std::move(joining);
        co_return QueryResult{flight->value, CacheSource::remote};
    }
    QCoro::Task<QJsonValue> fetching = fetchAndStore(key, std::move(fetch), generation);
    QJsonValue fetched = co_await std::move(fetching);
    co_return QueryResult{fetched, CacheSource::remote};
}

QCoro::Task<std::optional<QJsonValue>> DataLayer::readDatabase(QString key, quint64 generation)
{
    // This copy keeps the store alive during the read even if clearAll lets go of _db meanwhile.
    const std::shared_ptr<CacheStore> db = _db;
    if (!db || generation != _generation)
        co_return std::nullopt;
    QPointer<DataLayer> self(this);
    std::optional<StoredCacheValue> row;
    try {
        QCoro::Task<std::optional<StoredCacheValue>> read = db->cacheGet(key);
        const QString what = QStringLiteral("cache read of ") + key;
        QCoro::Task<std::optional<StoredCacheValue>> limited =
            withTimeout(std::move(read), databaseReadLimit, what, _clock);
        row = co_await std::move(limited);
    } catch (...) {
        co_return std::nullopt; // a slow or failing database only means a miss
    }
    if (!row)
        co_return std::nullopt;
    // Nothing is awaited between this check and its uses, so the answer still holds when they run.
    const bool current = self && generation == _generation;
    const std::optional<CacheEnvelope::Decoded> decoded = CacheEnvelope::decode(row->data);
    // An undecodable row or one of another data version is a miss, and it is deleted so that the
    // next query does not meet it again. A key missing from the manifest is expected to carry
    // version 1.
    if (!decoded || decoded->version != CacheManifest::expectedVersion(key)) {
        if (current) {
            QCoro::Task<> dropping = invalidate(key);
            co_await std::move(dropping);
        }
        co_return std::nullopt;
    }
    if (current)
        _addL1(key, decoded->value);
    co_return decoded->value;
}

QCoro::Task<QJsonValue> DataLayer::fetchAndStore(QString key, Fetch fetch, quint64 generation)
{
    if (generation != _generation) {
        // Started before a sign-out: answer the caller, share and store nothing.
        QCoro::Task<QJsonValue> fetching = fetch();
        QJsonValue unshared = co_await std::move(fetching);
        co_return unshared;
    }
    const quint64 flightId = ++_nextFlightId;
    const auto flight = std::make_shared<FlightState>();
    // Registered before the fetch starts, so that a query made while it runs finds it and joins.
    _inFlight.insert(key, Flight{flightId, flight});
    QPointer<DataLayer> self(this);

    QJsonValue value;
    try {
        QCoro::Task<QJsonValue> fetching = fetch();
        value = co_await std::move(fetching);
    } catch (...) {
        // The entry goes before the waiters are failed, so that one of them asking again starts a
        // new fetch and does not join the failed one.
        if (self)
            endFlight(key, flightId);
        flight->done.fail(std::current_exception());
        throw;
    }
    // The value must be in place before done completes, because joiners read it as soon as they
    // resume. They are released before the database write and need not wait for it.
    flight->value = value;
    flight->done.complete();
    // The fetch may have outlasted the layer or the session, so both are checked again before
    // anything is stored.
    if (self && generation == _generation && !isNothing(value)) {
        QCoro::Task<> storing = write(key, value);
        co_await std::move(storing);
    }
    if (self)
        endFlight(key, flightId);
    co_return value;
}

void DataLayer::endFlight(const QString &key, quint64 flightId)
{
    // The id tells apart two flights of one key. If flight 1 is running when clearAll empties the
    // map and flight 2 then takes the key, the end of flight 1 finds id 2 and leaves the entry
    // alone.
    const auto flight = _inFlight.constFind(key);
    if (flight != _inFlight.cend() && flight->id == flightId)
        _inFlight.erase(flight);
}

QCoro::Task<> DataLayer::write(QString key, QJsonValue data, std::optional<qint64> ttlSeconds)
{
    // The given time to live governs only the database row; in memory the key's domain decides. A
    // value of an unlisted domain written with 0 leaves memory after 300 seconds and is then read
    // back from its row.
    _addL1(key, data);
    const std::shared_ptr<CacheStore> db = _db;
    if (!db)
        co_return;
    try {
        const QString envelope = CacheEnvelope::encode(data, _clock);
        QCoro::Task<> storing = db->cacheSet(key, envelope, ttlSeconds.value_or(_ttlFor(key)));
        co_await std::move(storing);
    } catch (...) {
        // The memory level keeps the value; the database copy is only a convenience.
    }
}

QCoro::Task<> DataLayer::invalidate(QString keyOrPattern)
{
    const std::shared_ptr<CacheStore> db = _db;
    const bool isPattern = CachePattern::isPattern(keyOrPattern);
    // Memory is cleared before anything is awaited, so a query made right after the call no longer
    // finds the old value there. Removals are not announced on changes().
    if (isPattern)
        _memory.removeMatching(CachePattern::memoryExpression(keyOrPattern));
    else
        _memory.remove(keyOrPattern);
    if (!db)
        co_return;
    try {
        QCoro::Task<> deleting =
            isPattern ? db->cacheDeleteLike(CachePattern::likePattern(keyOrPattern)) : db->cacheDelete(keyOrPattern);
        co_await std::move(deleting);
    } catch (...) {
        // A row left behind is dropped by its time to live or the next write.
    }
}

// Without a database both counts are 0. A failure to read the queue itself is not caught and
// reaches the caller. Changes skipped after a sign-out appear in neither count: with three queued
// and a sign-out during the first, the counts add up to 1.
QCoro::Task<QJsonObject> DataLayer::flushOfflineQueue()
{
    int synced = 0;
    int failed = 0;
    const std::shared_ptr<CacheStore> db = _db;
    if (db) {
        const quint64 generation = _generation;
        QPointer<DataLayer> self(this);
        QCoro::Task<QList<QueuedCacheChange>> reading = db->offlineQueueGetAll();
        const QList<QueuedCacheChange> queue = co_await std::move(reading);
        for (const QueuedCacheChange &change : queue) {
            // After a sign-out or user switch the rest belongs to the previous user.
            if (!self || generation != _generation)
                break;
            QCoro::Task<bool> applying = applyQueuedChange(db, change);
            const bool applied = co_await std::move(applying);
            (applied ? synced : failed) += 1;
        }
    }
    co_return QJsonObject{{QStringLiteral("synced"), synced}, {QStringLiteral("failed"), failed}};
}

// Works on the store handed in and not on _db, so that the queue row is deleted from the database
// it was read from even if clearAll runs meanwhile. Since write and invalidate swallow database
// failures, a change counts as failed mainly when its queue row cannot be deleted.
QCoro::Task<bool> DataLayer::applyQueuedChange(std::shared_ptr<CacheStore> db, QueuedCacheChange change)
{
    try {
        if (change.action == QLatin1String("invalidate")) {
            QCoro::Task<> invalidating = invalidate(change.cacheKey);
            co_await std::move(invalidating);
        } else {
            // Text that is not JSON is kept as a plain string: {"a":1} becomes an object, hello
            // the string "hello".
            const QJsonValue data = parseJsonValueText(change.data).value_or(QJsonValue(change.data));
            QCoro::Task<> writing = write(change.cacheKey, data);
            co_await std::move(writing);
        }
        QCoro::Task<> deleting = db->offlineQueueDelete(change.id);
        co_await std::move(deleting);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

void DataLayer::clearAll()
{
    // Suspended work compares this number when it resumes, which is what keeps the previous user's
    // results out of the emptied cache.
    ++_generation;
    _memory.clear();
    // Drops only the map's share; running fetches and their joiners hold the state themselves and
    // still finish.
    _inFlight.clear();
    _db.reset();
    announce(logoutEvent);
}

LocalDbService &DataLayer::localDb()
{
    return _localDb ? *_localDb : LocalDbService::instance();
}

QCoro::Task<> DataLayer::initDb(QString userId)
{
    return localDb().init(std::move(userId));
}

QCoro::Task<> DataLayer::closeDb()
{
    return localDb().closeKeepingUnsent();
}

// Unlike write and invalidate, the persistence wrappers catch nothing: they return the service's
// own task, so its failures reach whoever awaits it.
QCoro::Task<> DataLayer::persistMessage(Message message)
{
    return localDb().insertMessage(std::move(message));
}

QCoro::Task<> DataLayer::persistMessages(QList<Message> messages)
{
    return localDb().insertMessages(std::move(messages));
}

QCoro::Task<> DataLayer::persistConversations(QList<Conversation> conversations)
{
    return localDb().insertConversations(std::move(conversations));
}

QCoro::Task<> DataLayer::updateConvLastMessage(qint64 conversationId, QString preview, QDateTime time,
                                               qint64 unreadIncrement)
{
    return localDb().updateConversationLastMessage(conversationId, std::move(preview), std::move(time),
                                                   unreadIncrement);
}

QCoro::Task<> DataLayer::keepUnsentCommunityRow(qint64 communityId, QJsonObject row)
{
    return localDb().keepCommunityUnsent(communityId, std::move(row));
}

QCoro::Task<QList<QJsonObject>> DataLayer::loadUnsentCommunityRows(qint64 communityId)
{
    return localDb().getCommunityUnsent(communityId);
}

QCoro::Task<> DataLayer::forgetUnsentCommunityRow(QString clientMsgId)
{
    return localDb().forgetCommunityUnsent(std::move(clientMsgId));
}

QCoro::Task<> DataLayer::deletePersistedMessage(qint64 messageId)
{
    return localDb().deleteMessage(messageId);
}

QCoro::Task<> DataLayer::replacePersistedMessage(qint64 previousId, Message message)
{
    return localDb().replaceMessage(previousId, std::move(message));
}

QCoro::Task<QList<Message>> DataLayer::loadUnsentMessagesFromDb()
{
    return localDb().getUnsentMessages();
}

QCoro::Task<> DataLayer::markMessageRead(qint64 messageId)
{
    return localDb().updateMessageReadStatus(messageId);
}

QCoro::Task<QList<Message>> DataLayer::loadMessagesFromDb(qint64 conversationId, qint64 offset)
{
    // The offset counts messages and not pages, so the second page starts at 50.
    constexpr qint64 pageSize = 50;
    return localDb().getMessages(conversationId, pageSize, offset);
}

QCoro::Task<QList<Conversation>> DataLayer::loadConversationsFromDb()
{
    return localDb().getConversations();
}

QCoro::Task<qint64> DataLayer::pruneMessages(qint64 conversationId)
{
    return localDb().pruneMessages(conversationId);
}
