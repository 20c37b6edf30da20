/*
 * Opens one SQLite database per user and runs the statements for its cache, conversations,
 * messages, offline queue and unsent community rows. A method gathers its parameters, including
 * the current time, when it is called and hands the connection a lambda that owns copies of them,
 * since the job may run after the method has returned. Message inserts run in a transaction and
 * end by removing local copies that a settled row has made redundant. Clearing and pruning spare
 * messages with an unsent status. User ids are checked before a file path is built from them.
 */
#include "services/database/app_database.h"

#include "services/database/companion_writer.h"
#include "services/database/database_io.h"

#include <QStringList>

#include <limits>
#include <stdexcept>

namespace {

// The rows of messages that reached the server: every other one ("sending",
// "uploading", "failed") is something the user typed and has not seen sent.
const QString unsentStatuses = QStringLiteral("('sending', 'uploading', 'failed')");
// Built from unsentStatuses, so it must stay below it: globals of one source file are initialised
// from top to bottom. It holds only fixed text and can therefore be joined into statements without
// parameters.
const QString settledMessageCondition = QStringLiteral("\"status\" NOT IN ") + unsentStatuses;

// An own message is one row: once the server's copy (same conversation and
// client message id, settled) is stored, the local row it came from goes,
// whichever of the two was written last, so a resume never sends or shows it again.
void dropLocalCopiesOfStoredMessages(SqlConnection &c, const QList<MessagesTableCompanion> &written)
{
    // The numbered marks let two bound values serve four places. If conversation 7 holds a
    // "sending" and a settled row with client id "a1", the "sending" one goes; if it holds only
    // the "sending" one, EXISTS is false and the row stays.
    static const QString sql =
        QStringLiteral("DELETE FROM messages_table WHERE conversation_id = ?1 AND client_msg_id = ?2 AND status IN ")
        + unsentStatuses
        + QStringLiteral(" AND EXISTS (SELECT 1 FROM messages_table AS stored WHERE stored.conversation_id = ?1 "
                         "AND stored.client_msg_id = ?2 AND stored.status NOT IN ")
        + unsentStatuses + QStringLiteral(")");
    for (const MessagesTableCompanion &message : written) {
        const std::optional<qint64> &conversationId = message.conversationId.value();
        const std::optional<QString> &clientMsgId = message.clientMsgId.value();
        // An empty client id identifies no message. Were it let through, a settled row with an
        // empty id would delete the unsent rows of that conversation whose id is empty too.
        if (conversationId && clientMsgId && !clientMsgId->isEmpty())
            c.execute(sql, {*conversationId, *clientMsgId});
    }
}

// Accepts ASCII letters, digits, "-" and "_" only, so dots, slashes and letters outside ASCII are
// refused: "ab-12" passes, "../x" fails at its first character. An empty id is refused as well.
bool isSafeUserId(const QString &userId)
{
    if (userId.isEmpty())
        return false;
    for (const QChar c : userId) {
        const char16_t u = c.unicode();
        const bool ok =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

// The id becomes part of a file name: anything that could leave the folder
// or name another file is refused before a path exists.
QString databaseName(const QString &userId)
{
    if (!isSafeUserId(userId))
        throw std::invalid_argument("user id refused for a database file name");
    // For example, "u42" becomes "chat_u42".
    return QStringLiteral("chat_") + userId;
}

// After created_at plus ttl seconds; a ttl of 0 or less never expires, and
// one too large to add counts as never.
bool isExpired(qint64 nowMs, qint64 createdAtMs, qint64 ttlSeconds)
{
    // Has to come before the multiplication by 1000 below, which could otherwise overflow, and
    // signed overflow is undefined in C++.
    if (ttlSeconds <= 0 || ttlSeconds > std::numeric_limits<qint64>::max() / 1000)
        return false;
    qint64 expiresAt = 0;
    if (__builtin_add_overflow(createdAtMs, ttlSeconds * 1000, &expiresAt))
        return false;
    // The last millisecond still counts as valid. Created at 1000 with a ttl of 300 seconds, an
    // entry expires at 301000: a read at 301000 still gets it, one at 301001 does not.
    return nowMs > expiresAt;
}

} // namespace

std::unique_ptr<AppDatabase> AppDatabase::forUser(const QString &userId)
{
    databaseName(userId); // refuse a bad id before the directory is even looked up
    return forUser(userId, applicationDocumentsDirectory(), Clock::system());
}

std::unique_ptr<AppDatabase> AppDatabase::forUser(const QString &userId, const QString &documentsDir,
                                                  const Clock &clock)
{
    // Throws for a refused id, so no connection is created for it.
    const QString name = databaseName(userId);
    // The setup callback keeps only this pointer, so the clock must live at least as long as the
    // callback can still be run.
    const Clock *clockPtr = &clock;
    auto connection = createDatabaseExecutor(documentsDir, name, [clockPtr](SqlConnection &c) {
        c.useWriteAheadLog();
        AppDatabaseMigration(*clockPtr).open(c);
    });
    return std::make_unique<AppDatabase>(std::move(connection), clock);
}

void AppDatabase::deleteDatabaseFile(const QString &userId)
{
    // Called only for its check, with the result dropped: a refused id throws before the documents
    // directory is looked up.
    databaseName(userId);
    deleteDatabaseFile(userId, applicationDocumentsDirectory());
}

void AppDatabase::deleteDatabaseFile(const QString &userId, const QString &documentsDir)
{
    deleteDatabaseFileImpl(documentsDir, databaseName(userId));
}

AppDatabase::AppDatabase(std::unique_ptr<SqlBackgroundConnection> connection, const Clock &clock)
    : _connection(std::move(connection)), _clock(clock)
{
}

QCoro::Task<> AppDatabase::close()
{
    return _connection->close();
}

// An expired entry is reported like a missing one and is removed on the way, so the caller sees
// nullopt in both cases.
QCoro::Task<std::optional<CacheReadResult>> AppDatabase::cacheGet(QString cacheKey)
{
    // Taken when the method is called, not when the job runs, so time spent waiting in the queue
    // does not make the entry expire.
    const qint64 now = _clock.nowMs();
    // Read and expiry delete are one job, so that a write of the same key
    // queued meanwhile can never be the row that gets deleted.
    return _connection->run([cacheKey, now](SqlConnection &c) -> std::optional<CacheReadResult> {
        const std::optional<SqlRow> row = c.selectOne(
            QStringLiteral("SELECT data, created_at, ttl_seconds, data_version FROM cache WHERE cache_key = ?"),
            {cacheKey});
        if (!row)
            return std::nullopt;
        // Columns are read by their position in the SELECT above: 0 data, 1 created_at, 2
        // ttl_seconds, 3 data_version. A change to that list must be followed here and in the
        // result below.
        if (isExpired(now, row->at(1).toInt64(), row->at(2).toInt64())) {
            c.execute(QStringLiteral("DELETE FROM cache WHERE cache_key = ?"), {cacheKey});
            return std::nullopt;
        }
        return CacheReadResult{row->at(0).toText(), row->at(3).toInt64()};
    });
}

// created_at is the time of this call, so writing a key again restarts its lifetime. The ttl is
// stored as given, and 0 or less means the entry does not expire. data_version is written as 1.
QCoro::Task<> AppDatabase::cacheSet(QString cacheKey, QString data, qint64 ttlSeconds)
{
    return _connection->run([params = SqlParams{cacheKey, data, _clock.nowMs(), ttlSeconds, 1}](SqlConnection &c) {
        c.execute(
            QStringLiteral("INSERT OR REPLACE INTO cache (cache_key, data, created_at, ttl_seconds, data_version) "
                           "VALUES (?, ?, ?, ?, ?)"),
            params);
    });
}

QCoro::Task<> AppDatabase::cacheDelete(QString cacheKey)
{
    return _connection->run([cacheKey](SqlConnection &c) {
        c.execute(QStringLiteral("DELETE FROM cache WHERE cache_key = ?"), {cacheKey});
    });
}

// Takes an SQL LIKE pattern, not a glob: "%" stands for any run of characters and "_" for exactly
// one. "conv:%:list" matches "conv:7:list", while a "*" would only match itself.
QCoro::Task<> AppDatabase::cacheDeleteLike(QString pattern)
{
    return _connection->run([pattern](SqlConnection &c) {
        c.execute(QStringLiteral("DELETE FROM cache WHERE cache_key LIKE ?"), {pattern});
    });
}

// Returns the oldest rows first; rows with the same created_at have no fixed order among
// themselves.
QCoro::Task<QList<OfflineQueueRow>> AppDatabase::offlineQueueGetAll()
{
    return _connection->run([](SqlConnection &c) {
        QList<OfflineQueueRow> rows;
        for (const SqlRow &row : c.select(QStringLiteral(
                 "SELECT id, cache_key, data, action, created_at FROM offline_queue ORDER BY created_at ASC")))
            rows << OfflineQueueRow{row.at(0).toInt64(), row.at(1).toText(), row.at(2).toText(), row.at(3).toText()};
        return rows;
    });
}

// The whole list is written in one transaction, so a failing row does not leave half of the list
// stored.
QCoro::Task<> AppDatabase::insertConversations(QList<ConversationsTableCompanion> conversations)
{
    return _connection->runInTransaction([conversations](SqlConnection &c) {
        QList<CompanionValues> rows;
        rows.reserve(conversations.size());
        for (const ConversationsTableCompanion &conversation : conversations)
            rows << conversation.values();
        CompanionWriter::insertOrUpdateAll(c, ConversationsTableDescriptor::table(), rows);
    });
}

QCoro::Task<> AppDatabase::insertMessages(QList<MessagesTableCompanion> messages)
{
    return _connection->runInTransaction([messages](SqlConnection &c) {
        QList<CompanionValues> rows;
        rows.reserve(messages.size());
        for (const MessagesTableCompanion &message : messages)
            rows << message.values();
        CompanionWriter::insertOrUpdateAll(c, MessagesTableDescriptor::table(), rows);
        // Must follow the write, because the cleanup looks for the settled row in the table.
        // Sharing the transaction keeps the two changes together, so a failure cannot store the
        // server's copy and leave the cleanup undone.
        dropLocalCopiesOfStoredMessages(c, messages);
    });
}

QCoro::Task<> AppDatabase::insertMessage(MessagesTableCompanion message)
{
    return _connection->runInTransaction([message](SqlConnection &c) {
        CompanionWriter::insertOrUpdate(c, MessagesTableDescriptor::table(), message.values());
        dropLocalCopiesOfStoredMessages(c, {message});
    });
}

// Swaps a row for one that may have another id. The transaction ties delete and insert together,
// so a failing insert does not cost the user the old message. If no row has previousId, the delete
// matches nothing and the new message is still written.
QCoro::Task<> AppDatabase::replaceMessage(qint64 previousId, MessagesTableCompanion message)
{
    return _connection->runInTransaction([previousId, message](SqlConnection &c) {
        // Deleting first means that even when both ids are equal the message is written as a new
        // row and not merged into the old one.
        c.execute(QStringLiteral("DELETE FROM \"messages_table\" WHERE \"id\" = ?"), {previousId});
        CompanionWriter::insertOrUpdate(c, MessagesTableDescriptor::table(), message.values());
        dropLocalCopiesOfStoredMessages(c, {message});
    });
}

// Conversations are deleted without exception, so an unsent message can remain without its
// conversation row. The community_unsent table is not in the list and keeps its rows.
QCoro::Task<> AppDatabase::keepOnlyUnsent()
{
    return _connection->runInTransaction([](SqlConnection &c) {
        c.exec(QStringLiteral("DELETE FROM \"cache\"; DELETE FROM \"offline_queue\"; "
                              "DELETE FROM \"conversations_table\"; DELETE FROM \"messages_table\" WHERE ")
               + settledMessageCondition + QLatin1Char(';'));
    });
}

// Leaves out "failed", which the other unsent checks include: only messages still on their way are
// returned. They come oldest first with the id settling ties, so (time 100, id 5), (100, 3) and
// (90, 9) come back as 9, 3, 5.
QCoro::Task<QList<MessagesTableData>> AppDatabase::getUnsentMessages()
{
    return _connection->run([](SqlConnection &c) {
        static const QString sql = MessagesTableDescriptor::table().selectAll()
                                   + QStringLiteral(" WHERE \"status\" IN ('sending', 'uploading') ORDER BY "
                                                    "\"created_at\", \"id\"");
        return selectRecords<MessagesTableData>(c, sql);
    });
}

// The row text is stored as given. A row that gets replaced takes the time of this call as
// created_at and so moves behind the older ones in getCommunityUnsent.
QCoro::Task<> AppDatabase::putCommunityUnsent(qint64 communityId, QString clientMsgId, QString rowJson)
{
    return _connection->run([params = SqlParams{clientMsgId, communityId, rowJson, _clock.nowMs()}](SqlConnection &c) {
        c.execute(QStringLiteral("INSERT OR REPLACE INTO community_unsent (client_msg_id, community_id, row, "
                                 "created_at) VALUES (?, ?, ?, ?)"),
                  params);
    });
}

// Oldest first; rowid orders rows written within the same millisecond, normally by insertion.
QCoro::Task<QStringList> AppDatabase::getCommunityUnsent(qint64 communityId)
{
    return _connection->run([communityId](SqlConnection &c) {
        QStringList rows;
        for (const SqlRow &row : c.select(QStringLiteral("SELECT row FROM community_unsent WHERE community_id = ? "
                                                         "ORDER BY created_at, rowid"),
                                          {communityId}))
            rows << row.at(0).toText();
        return rows;
    });
}

QCoro::Task<> AppDatabase::deleteCommunityUnsent(QString clientMsgId)
{
    return _connection->run([clientMsgId](SqlConnection &c) {
        c.execute(QStringLiteral("DELETE FROM community_unsent WHERE client_msg_id = ?"), {clientMsgId});
    });
}

// Both branches set media url and related id to null and the recalled flag to false, so the new
// preview carries nothing over from the previous last message.
QCoro::Task<> AppDatabase::updateConversationLastMessage(qint64 conversationId, std::optional<QString> lastMessage,
                                                         qint64 lastMessageAt, QString lastMessageType,
                                                         qint64 unreadIncrement)
{
    // Zero or a negative increment leaves unreadCount unset in the companion, so this path can
    // never lower the count.
    if (unreadIncrement < 1) {
        ConversationsTableCompanion change;
        change.lastMessage = lastMessage;
        change.lastMessageType = lastMessageType;
        change.lastMessageMediaUrl = CompanionValue<QString>::null();
        change.lastMessageRelatedId = CompanionValue<qint64>::null();
        change.lastMessageIsRecalled = false;
        change.lastMessageAt = lastMessageAt;
        return _connection->run([values = change.values(), conversationId](SqlConnection &c) {
            CompanionWriter::update(c, ConversationsTableDescriptor::table(), values, QStringLiteral("\"id\" = ?"),
                                    {conversationId});
        });
    }
    // The order must match the question marks in the statement: the increment first, the
    // conversation id last, and the two empty SqlValue entries for media url and related id.
    const SqlParams params{unreadIncrement, lastMessage, lastMessageType, SqlValue(),
                           SqlValue(),      false,       lastMessageAt,   conversationId};
    return _connection->run([params](SqlConnection &c) {
        // The sum is made in SQL on the stored value, so no earlier read can go stale: a count of
        // 3 with an increment of 2 becomes 5, and a following update adds to that 5.
        c.execute(QStringLiteral("UPDATE conversations_table SET unread_count = unread_count + ?, last_message = ?, "
                                 "last_message_type = ?, last_message_media_url = ?, last_message_related_id = ?, "
                                 "last_message_is_recalled = ?, last_message_at = ? WHERE id = ?"),
                  params);
    });
}

QCoro::Task<> AppDatabase::clearConversationUnread(qint64 conversationId)
{
    ConversationsTableCompanion change;
    change.unreadCount = qint64(0);
    return _connection->run([values = change.values(), conversationId](SqlConnection &c) {
        CompanionWriter::update(c, ConversationsTableDescriptor::table(), values, QStringLiteral("\"id\" = ?"),
                                {conversationId});
    });
}

// Pages from the newest message back: limit 30 with offset 30 gives the 31st to 60th newest. A
// newer message stored between two calls shifts the later pages by one.
QCoro::Task<QList<MessagesTableData>> AppDatabase::getMessages(qint64 conversationId, qint64 limit, qint64 offset)
{
    return _connection->run([conversationId, limit, offset](SqlConnection &c) {
        static const QString sql =
            MessagesTableDescriptor::table().selectAll()
            + QStringLiteral(" WHERE \"conversation_id\" = ? ORDER BY \"created_at\" DESC LIMIT ? OFFSET ?");
        return selectRecords<MessagesTableData>(c, sql, {conversationId, limit, offset});
    });
}

QCoro::Task<> AppDatabase::deleteConversation(qint64 conversationId)
{
    // Two statements without a transaction: if the second fails, the
    // messages stay deleted and the error reaches the caller.
    return _connection->run([conversationId](SqlConnection &c) {
        // Messages go first, so a failure in between leaves the conversation row in place and the
        // deletion can be repeated; the other order could leave messages without a conversation.
        c.execute(QStringLiteral("DELETE FROM \"messages_table\" WHERE \"conversation_id\" = ?"), {conversationId});
        c.execute(QStringLiteral("DELETE FROM \"conversations_table\" WHERE \"id\" = ?"), {conversationId});
    });
}

QCoro::Task<> AppDatabase::deleteMessage(qint64 messageId)
{
    return _connection->run([messageId](SqlConnection &c) {
        c.execute(QStringLiteral("DELETE FROM \"messages_table\" WHERE \"id\" = ?"), {messageId});
    });
}

QCoro::Task<> AppDatabase::updateMessageReadStatus(qint64 messageId)
{
    MessagesTableCompanion change;
    change.isRead = true;
    return _connection->run([values = change.values(), messageId](SqlConnection &c) {
        CompanionWriter::update(c, MessagesTableDescriptor::table(), values, QStringLiteral("\"id\" = ?"), {messageId});
    });
}

// Latest activity first. SQLite treats NULL as smaller than other values, so in this descending
// order a conversation without a last_message_at comes at the end.
QCoro::Task<QList<ConversationsTableData>> AppDatabase::getConversations()
{
    return _connection->run([](SqlConnection &c) {
        static const QString sql =
            ConversationsTableDescriptor::table().selectAll() + QStringLiteral(" ORDER BY \"last_message_at\" DESC");
        return selectRecords<ConversationsTableData>(c, sql);
    });
}

// Deletes settled messages that are older than the cutoff or not among the newest kPruneThreshold
// rows of the conversation, and returns how many were chosen. Were the threshold 100, a
// conversation of 103 recent settled rows would lose its 3 oldest; if one of those were "failed",
// only 2 would go, as unsent rows fill places among the newest but are not deleted.
QCoro::Task<qint64> AppDatabase::pruneMessages(qint64 conversationId)
{
    const qint64 cutoff = _clock.nowMs() - kPruneMaxAgeMs;
    return _connection->run([conversationId, cutoff](SqlConnection &c) -> qint64 {
        const std::optional<SqlRow> count =
            c.selectOne(QStringLiteral("SELECT COUNT(\"id\") FROM \"messages_table\" WHERE \"conversation_id\" = ?"),
                        {conversationId});
        // At or below the threshold nothing is deleted, not even messages older than the cutoff.
        if (!count || count->at(0).toInt64() <= kPruneThreshold)
            return 0;
        // The ids are collected before the first delete, so the batches below cannot change which
        // rows count as the newest.
        SqlParams ids;
        // A message still on its way out, or failed and waiting for the user, is no old history.
        for (const SqlRow &row :
             c.select(QStringLiteral("SELECT id FROM messages_table WHERE conversation_id = ? AND ")
                          + settledMessageCondition
                          + QStringLiteral(" AND (created_at < ? OR id NOT IN (  SELECT id FROM messages_table "
                                           "WHERE conversation_id = ?   ORDER BY created_at DESC LIMIT ?))"),
                      {conversationId, cutoff, conversationId, kPruneThreshold}))
            ids << row.at(0);
        // Each batch is its own statement: a failure keeps the batches already deleted.
        for (qsizetype start = 0; start < ids.size(); start += kPruneBatchSize) {
            // SQLite limits the parameters of one statement, hence the batches. mid cuts the last
            // one short: 5 ids in batches of 2 give 2, 2 and 1.
            const SqlParams batch = ids.mid(start, kPruneBatchSize);
            // One mark per id, so 3 ids give "?,?,?". The loop does not run for an empty list, so
            // the brackets are never empty.
            const QString marks = QStringList(batch.size(), QStringLiteral("?")).join(QLatin1Char(','));
            c.execute(QStringLiteral("DELETE FROM messages_table WHERE id IN (") + marks + QLatin1Char(')'), batch);
        }
        // Reached only when the batches have all succeeded; after a failure the caller gets the
        // error and no count.
        return qint64(ids.size());
    });
}
