#pragma once

#include "platform/async/clock.h"
#include "platform/sql/sql_background_connection.h"
#include "services/database/app_database_migration.h"
#include "services/database/cache_read_result.h"
#include "services/database/conversations_table.h"
#include "services/database/messages_table.h"
#include "services/database/offline_queue_row.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcorotask.h>

// The signed-in user's cache database ("chat_" + user id + ".db"). Every
// operation runs on the database's own worker and passes any error on to the
// awaiting caller unchanged. The file is opened and migrated at the first
// operation; if that fails, every operation fails with the same error.
class AppDatabase {
public:
    static constexpr int schemaVersion = AppDatabaseMigration::schemaVersion;

    // Refuses (std::invalid_argument) a user id that is empty or holds
    // anything but ASCII letters, digits, "-" and "_", before any path is
    // built; throws std::runtime_error when the documents directory cannot
    // be resolved. Touches no database file.
    static std::unique_ptr<AppDatabase> forUser(const QString &userId);
    static std::unique_ptr<AppDatabase> forUser(const QString &userId, const QString &documentsDir, const Clock &clock);
    // Deletes the user's file and its side files after the same id check.
    // Close the database first.
    static void deleteDatabaseFile(const QString &userId);
    static void deleteDatabaseFile(const QString &userId, const QString &documentsDir);

    AppDatabase(std::unique_ptr<SqlBackgroundConnection> connection, const Clock &clock);

    // For custom statements on the same worker and in the same order.
    SqlBackgroundConnection &connection() { return *_connection; }
    QString path() const { return _connection->path(); }
    // Lets queued operations finish; later ones fail. Never reopens.
    QCoro::Task<> close();
    // The same, waiting here for the queued operations: for the end of a run.
    void closeNow() { _connection->closeNow(); }

    QCoro::Task<std::optional<CacheReadResult>> cacheGet(QString cacheKey);
    QCoro::Task<> cacheSet(QString cacheKey, QString data, qint64 ttlSeconds);
    QCoro::Task<> cacheDelete(QString cacheKey);
    // The pattern is bound as is: "%" and "_" are LIKE wildcards.
    QCoro::Task<> cacheDeleteLike(QString pattern);
    QCoro::Task<QList<OfflineQueueRow>> offlineQueueGetAll();

    // Batches are written in one transaction: whole or not at all. A local row
    // ("sending", "uploading", "failed") and the server's copy of the same
    // message (same conversation and client message id) are never both kept:
    // the server's stays, whichever is written last.
    QCoro::Task<> insertConversations(QList<ConversationsTableCompanion> conversations);
    QCoro::Task<> insertMessages(QList<MessagesTableCompanion> messages);
    QCoro::Task<> insertMessage(MessagesTableCompanion message);
    // Stores the message and deletes the row under `previousId` in one
    // transaction: a sent message takes its local row's place.
    QCoro::Task<> replaceMessage(qint64 previousId, MessagesTableCompanion message);
    // The end of a session: the cache, the queued changes, the conversations
    // and every message that reached the server go; what the user typed and
    // has not seen sent ("sending", "uploading", "failed", and the community
    // chats' unsent rows) stays for the account's next session.
    QCoro::Task<> keepOnlyUnsent();
    // Every message still on its way out ("sending" or "uploading"), oldest first.
    QCoro::Task<QList<MessagesTableData>> getUnsentMessages();

    // A community chat row this device sent and the server has not
    // confirmed, by its client message id (a later one replaces it); all
    // of a community's, oldest first; the one confirmed or given up.
    QCoro::Task<> putCommunityUnsent(qint64 communityId, QString clientMsgId, QString rowJson);
    QCoro::Task<QStringList> getCommunityUnsent(qint64 communityId);
    QCoro::Task<> deleteCommunityUnsent(QString clientMsgId);

    QCoro::Task<> updateConversationLastMessage(qint64 conversationId, std::optional<QString> lastMessage,
                                                qint64 lastMessageAt, QString lastMessageType, qint64 unreadIncrement);
    QCoro::Task<> clearConversationUnread(qint64 conversationId);
    // Newest first.
    QCoro::Task<QList<MessagesTableData>> getMessages(qint64 conversationId, qint64 limit, qint64 offset);
    QCoro::Task<> deleteConversation(qint64 conversationId);
    QCoro::Task<> deleteMessage(qint64 messageId);
    QCoro::Task<> updateMessageReadStatus(qint64 messageId);
    // Latest message first; conversations without one last.
    QCoro::Task<QList<ConversationsTableData>> getConversations();
    // Keeps at most the 500 newest messages younger than 30 days once the
    // conversation holds more than 500, and every message not yet sent;
    // returns how many were deleted.
    QCoro::Task<qint64> pruneMessages(qint64 conversationId);

    static constexpr int kPruneThreshold = 500;
    static constexpr qint64 kPruneMaxAgeMs = 30LL * 24 * 60 * 60 * 1000;
    static constexpr int kPruneBatchSize = 200;

private:
    std::unique_ptr<SqlBackgroundConnection> _connection;
    const Clock &_clock;
};
