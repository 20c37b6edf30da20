/*
 * Stores unacknowledged sends and per-account sequence counters in SQLite, handing each operation
 * to one background connection and returning its outcome as a task. Opening the file brings its
 * schema up to date through numbered steps. The account being served is not kept in memory:
 * statements that depend on it look it up in store_owner as they run, so claimFor() redirects
 * those queued after it. A send starts as pending, then is deleted on acknowledgement or
 * withdrawal, or marked failed; a failed one can be purged by age or made pending again by
 * insertPending().
 */
#include "realtime/database/app_database.h"

#include "platform/sql/sql_migrations.h"
#include "platform/system/app_directories.h"

namespace realtime {

namespace {

// IF NOT EXISTS leaves an existing table as it is, so an edit here does not reach files that
// already have these tables. The CHECK rejects any other status, so a new one needs a further
// migration step as well as new code.
void createSchema(SqlConnection &connection)
{
    connection.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS outbox ("
                                   "client_msg_id TEXT NOT NULL, "
                                   "payload TEXT NOT NULL, "
                                   "timestamp INTEGER NOT NULL, "
                                   "retry_count INTEGER NOT NULL DEFAULT 0, "
                                   "status TEXT NOT NULL, "
                                   "PRIMARY KEY (client_msg_id), "
                                   "CHECK(status IN ('pending', 'acked', 'failed')));"
                                   "CREATE TABLE IF NOT EXISTS sync_state ("
                                   "id INTEGER NOT NULL, "
                                   "last_received_seq INTEGER NOT NULL DEFAULT 0, "
                                   "last_sync_time INTEGER NULL, "
                                   "PRIMARY KEY (id));"));
}

// The account the rows belong to, so that only a change of account empties them.
void addOwner(SqlConnection &connection)
{
    // The code uses a single row, id 1: claimFor() overwrites it, and the owner lookups read it by
    // that id.
    connection.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS store_owner ("
                                   "id INTEGER NOT NULL, "
                                   "user_id TEXT NOT NULL, "
                                   "PRIMARY KEY (id));"));
}

// Each send carries the account it was written under: another account's
// session neither sends it nor empties it. Rows of an older file belong to the
// owner it recorded.
void addSendAccount(SqlConnection &connection)
{
    // With no owner recorded the subquery yields NULL, and the sends are left with a NULL account,
    // which claimFor() clears out.
    connection.exec(QStringLiteral("ALTER TABLE outbox ADD COLUMN account_id TEXT NULL;"
                                   "UPDATE outbox SET account_id = (SELECT user_id FROM store_owner WHERE id = 1);"));
}

// Each account keeps its own sequence counter: a switch of account neither
// clears it nor hands it to the other one. The single row of an older file
// belongs to the owner it recorded ('' when none was).
void keyCounterByAccount(SqlConnection &connection)
{
    // SQLite cannot change a primary key in place, so a new table is filled and takes over the old
    // name; the copy has to precede the DROP. With owner 'u1' and a stored number of 42, the new
    // row is ('u1', 42, last sync time). Without a row of id 1, nothing is copied.
    connection.exec(QStringLiteral("CREATE TABLE account_sync_state ("
                                   "account_id TEXT NOT NULL, "
                                   "last_received_seq INTEGER NOT NULL DEFAULT 0, "
                                   "last_sync_time INTEGER NULL, "
                                   "PRIMARY KEY (account_id));"
                                   "INSERT INTO account_sync_state "
                                   "SELECT COALESCE((SELECT user_id FROM store_owner WHERE id = 1), ''), "
                                   "last_received_seq, last_sync_time FROM sync_state WHERE id = 1;"
                                   "DROP TABLE sync_state;"
                                   "ALTER TABLE account_sync_state RENAME TO sync_state;"));
}

// The steps build on one another: 3 and 4 read the store_owner table made by 2, and 4 replaces the
// sync_state table made by 1. A new step goes at the end under the next number, with schemaVersion
// raised to match.
void openStep(SqlConnection &connection)
{
    // Comes before the migrations because SQLite cannot switch to write-ahead logging inside a
    // transaction.
    connection.useWriteAheadLog();
    SqlMigrations()
        .add(1, &createSchema)
        .add(2, &addOwner)
        .add(3, &addSendAccount)
        .add(4, &keyCounterByAccount)
        .apply(connection);
}

// The account whose session the store serves (no one before the first claim).
const QString ownerAccount = QStringLiteral("(SELECT user_id FROM store_owner WHERE id = 1)");
// IS, unlike =, also matches NULL with NULL, so sends written before the first claim are still
// found while no owner is recorded. It must stay below ownerAccount, since constants at this level
// are initialised from top to bottom.
const QString ownersRow = QStringLiteral("account_id IS ") + ownerAccount;
// The owner's counter row ('' while no account is recorded).
const QString ownersCounter = QStringLiteral("COALESCE(") + ownerAccount + QStringLiteral(", '')");

// The folder is created first because SQLite creates a missing file but not a missing directory.
QString pathInDocuments()
{
    const AppDirectories directories = AppDirectories::fromEnvironment();
    directories.ensureExists();
    return directories.documentsPath() + QStringLiteral("/ws_cache.db");
}

} // namespace

AppDatabase::AppDatabase(const QString &path) : _connection(path, &openStep) {}

namespace {

// Stays null until instance() first runs, which lets closeInstanceNow() tell whether there is
// anything to close.
AppDatabase *processInstance = nullptr;

} // namespace

AppDatabase &AppDatabase::instance()
{
    // Kept for the whole run and never torn down: its worker must not be
    // stopped by static destruction after the event loop has gone.
    static AppDatabase *database = processInstance = new AppDatabase(pathInDocuments());
    return *database;
}

// Goes through the pointer because calling instance() here would create a database just to close
// it. The object is not deleted, so instance() still returns the same one afterwards, with its
// connection closed.
void AppDatabase::closeInstanceNow()
{
    if (processInstance)
        processInstance->_connection.closeNow();
}

QCoro::Task<> AppDatabase::insertPending(const QString &clientMsgId, const QString &payload, qint64 timestampMs)
{
    // The parameters are captured by value because the lambda runs later, on the worker. The owner
    // is read inside the INSERT, so the send goes to the account claimed by then. A failed row
    // with retry_count 3 starts again at 0, while a pending one with 3 keeps its count, payload
    // and timestamp.
    return _connection.run([params = SqlParams{clientMsgId, payload, timestampMs}](SqlConnection &connection) {
        // A pending row stays as it is; a settled one (a message sent again
        // under its own id, after a failure or a restart) is pending once more.
        connection.execute(
            QStringLiteral("INSERT INTO outbox (client_msg_id, payload, timestamp, retry_count, status, account_id) "
                           "VALUES (?, ?, ?, 0, 'pending', ")
                + ownerAccount
                + QStringLiteral(") ON CONFLICT(client_msg_id) DO UPDATE SET "
                                 "payload = excluded.payload, timestamp = excluded.timestamp, "
                                 "retry_count = 0, status = 'pending' WHERE status <> 'pending'"),
            params);
    });
}

// client_msg_id is the primary key, so the result is 1 or 0. A repeated acknowledgement gives 0,
// and so does one for a send already marked failed, whose row stays.
QCoro::Task<qint64> AppDatabase::ackPendingMessage(const QString &clientMsgId)
{
    // An acknowledged send needs no row: one statement settles it.
    return _connection.execute(QStringLiteral("DELETE FROM outbox WHERE client_msg_id = ? AND status = 'pending'"),
                               {clientMsgId});
}

// Only a pending row is deleted; a failed one is left for removeFailedBefore().
QCoro::Task<qint64> AppDatabase::withdrawPending(const QString &clientMsgId)
{
    return _connection.execute(QStringLiteral("DELETE FROM outbox WHERE client_msg_id = ? AND status = 'pending'"),
                               {clientMsgId});
}

// Compares the timestamp given to insertPending(), not the moment of failure, and covers the rows
// of all accounts. The limit itself is excluded: with 1000, a failed row at 999 goes and one at
// 1000 stays.
QCoro::Task<qint64> AppDatabase::removeFailedBefore(qint64 timestampMs)
{
    return _connection.execute(QStringLiteral("DELETE FROM outbox WHERE status = 'failed' AND timestamp < ?"),
                               {timestampMs});
}

// The status condition settles a race with an acknowledgement: if that ran first, the row is gone
// and the result is 0, so the caller can tell that nothing failed here.
QCoro::Task<qint64> AppDatabase::markPendingFailed(const QString &clientMsgId)
{
    return _connection.execute(
        QStringLiteral("UPDATE outbox SET status = 'failed' WHERE client_msg_id = ? AND status = 'pending'"),
        {clientMsgId});
}

QCoro::Task<std::optional<qint64>> AppDatabase::incrementPendingRetry(const QString &clientMsgId)
{
    // Update and read share one job on the worker, so no other queued statement can change the
    // count between them. A count of 0 becomes 1, and 1 is returned.
    return _connection.run([clientMsgId](SqlConnection &connection) -> std::optional<qint64> {
        if (connection.execute(QStringLiteral("UPDATE outbox SET retry_count = retry_count + 1 "
                                              "WHERE client_msg_id = ? AND status = 'pending'"),
                               {clientMsgId})
            == 0)
            return std::nullopt;
        // The row can be dereferenced without a check, as the update has just matched this same
        // id.
        return connection
            .selectOne(QStringLiteral("SELECT retry_count FROM outbox WHERE client_msg_id = ?"), {clientMsgId})
            ->value(u"retry_count")
            .toInt64();
    });
}

// Unlike markPendingFailed(), this has no status condition and does not report whether a row was
// found.
QCoro::Task<> AppDatabase::markFailed(const QString &clientMsgId)
{
    return _connection.run([clientMsgId](SqlConnection &connection) {
        connection.execute(QStringLiteral("UPDATE outbox SET status = 'failed' WHERE client_msg_id = ?"),
                           {clientMsgId});
    });
}

QCoro::Task<qint64> AppDatabase::getRetryCount(const QString &clientMsgId)
{
    return _connection.run([clientMsgId](SqlConnection &connection) -> qint64 {
        const auto row = connection.selectOne(QStringLiteral("SELECT retry_count FROM outbox WHERE client_msg_id = ?"),
                                              {clientMsgId});
        // An unknown id gives 0, the same answer as for a send that has not been retried yet.
        return row ? row->value(u"retry_count").toInt64() : 0;
    });
}

QCoro::Task<QList<OutboxItem>> AppDatabase::getPendingMessages()
{
    return _connection.run([](SqlConnection &connection) {
        QList<OutboxItem> items;
        // Sends with equal timestamps come in no defined order, as nothing else is sorted on.
        const QList<SqlRow> rows = connection.select(QStringLiteral("SELECT * FROM outbox WHERE status = ? AND ")
                                                         + ownersRow + QStringLiteral(" ORDER BY timestamp ASC"),
                                                     {"pending"});
        for (const SqlRow &row : rows)
            items.append({row.value(u"client_msg_id").toText(), row.value(u"payload").toText(),
                          row.value(u"retry_count").toInt64()});
        return items;
    });
}

QCoro::Task<qint64> AppDatabase::getPendingCount()
{
    return _connection.run([](SqlConnection &connection) -> qint64 {
        const auto row = connection.selectOne(
            QStringLiteral("SELECT COUNT(*) AS cnt FROM outbox WHERE status = ? AND ") + ownersRow, {"pending"});
        // COUNT(*) without grouping yields one row even for an empty table, so the row needs no
        // check.
        return row->value(u"cnt").toInt64();
    });
}

QCoro::Task<qint64> AppDatabase::getLastReceivedSeq()
{
    const std::optional<qint64> stored = co_await storedLastReceivedSeq();
    // Folds "nothing stored" into 0; callers that must tell the two apart use
    // storedLastReceivedSeq().
    co_return stored.value_or(0);
}

QCoro::Task<std::optional<qint64>> AppDatabase::storedLastReceivedSeq()
{
    return _connection.run([](SqlConnection &connection) -> std::optional<qint64> {
        const auto row = connection.selectOne(
            QStringLiteral("SELECT last_received_seq FROM sync_state WHERE account_id = ") + ownersCounter);
        // No row means that no counter exists for the account, which is different from a stored 0.
        if (!row)
            return std::nullopt;
        return row->value(u"last_received_seq").toInt64();
    });
}

QCoro::Task<> AppDatabase::updateLastReceivedSeq(qint64 seq)
{
    return updateLastReceivedSeqFrom([seq] { return seq; });
}

// The comparison is made in SQL against the stored row, so late or repeated numbers do no harm:
// with 10 stored, 7 changes nothing and 12 is written. An account without a row takes whatever
// number comes first.
QCoro::Task<> AppDatabase::updateLastReceivedSeqFrom(std::function<qint64()> seqWhenRun)
{
    return _connection.run([seqWhenRun = std::move(seqWhenRun)](SqlConnection &connection) {
        const qint64 seq = seqWhenRun();
        // The number is bound three times: as the inserted value, as the replacement, and as the
        // bound the stored one must lie below.
        connection.execute(QStringLiteral("INSERT INTO sync_state (account_id, last_received_seq) VALUES (")
                               + ownersCounter
                               + QStringLiteral(", ?) ON CONFLICT(account_id) DO UPDATE SET last_received_seq = ? "
                                                "WHERE last_received_seq < ?"),
                           {seq, seq, seq});
    });
}

QCoro::Task<> AppDatabase::updateLastSyncTime(qint64 timeMs)
{
    // A first call creates the row with sequence 0; later ones touch the time alone, leaving the
    // sequence as it was. There is no guard as there is for the sequence, so an earlier time
    // replaces a later one.
    return _connection.run([timeMs](SqlConnection &connection) {
        connection.execute(QStringLiteral("INSERT INTO sync_state (account_id, last_received_seq, last_sync_time) "
                                          "VALUES (")
                               + ownersCounter
                               + QStringLiteral(", 0, ?) ON CONFLICT(account_id) DO UPDATE SET last_sync_time = ?"),
                           {timeMs, timeMs});
    });
}

QCoro::Task<> AppDatabase::eraseAccount(const QString &userId)
{
    // One transaction, so an account is not left half erased. The rows are chosen by the given id
    // rather than by the current owner, so an account not being served can be erased without
    // disturbing the one that is.
    return _connection.runInTransaction([userId](SqlConnection &connection) {
        connection.execute(QStringLiteral("DELETE FROM outbox WHERE account_id = ?"), {userId});
        connection.execute(QStringLiteral("DELETE FROM sync_state WHERE account_id = ?"), {userId});
        connection.execute(QStringLiteral("DELETE FROM store_owner WHERE id = 1 AND user_id = ?"), {userId});
    });
}

QCoro::Task<> AppDatabase::claimFor(const QString &userId)
{
    return _connection.runInTransaction([userId](SqlConnection &connection) {
        // Sends and a counter of no recorded account can serve none.
        connection.exec(QStringLiteral("DELETE FROM sync_state WHERE account_id = ''; "
                                       "DELETE FROM outbox WHERE account_id IS NULL;"));
        // The fixed id 1 turns a second claim into an update, so one owner at most is recorded.
        // Claiming again for the same account leaves its sends and counter as they were.
        connection.execute(QStringLiteral("INSERT INTO store_owner (id, user_id) VALUES (1, ?) "
                                          "ON CONFLICT(id) DO UPDATE SET user_id = excluded.user_id"),
                           {userId});
    });
}

} // namespace realtime
