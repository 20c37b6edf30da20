/*
 * Keeps one user's chat database open and carries messages, conversations and unsent community
 * rows between the app's models and its stored rows. init() opens the database and shares it with
 * the data layer; the row operations then work on it, and without one they do nothing or answer
 * empty. They copy the shared pointer before they suspend, so a sign-out that clears _db meanwhile
 * cannot free the database under them. Inserting or replacing messages and the community-unsent
 * operations log their failures and go on, while the other row operations let theirs reach the
 * awaiting caller.
 */
#include "services/chat/local_db_service.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "services/api/chat/chat_service.h"
#include "services/cache/app_database_cache_store.h"
#include "services/cache/data_layer.h"
#include "services/chat/chat_row_mapping.h"
#include "services/chat/recent_messages_preload.h"

#include <QJsonDocument>

#include <algorithm>

namespace {

// The batch request of the run's chat service.
LocalDbService::BatchMessagesRequest chatServiceBatchMessages()
{
    // The lambda captures nothing, so its suspended coroutine does not depend on the std::function
    // that started it; the ids live in the coroutine's own frame as a by-value parameter.
    return [](QList<qint64> conversationIds) -> QCoro::Task<std::optional<QJsonValue>> {
        QCoro::Task<RawApiResponse> asking = ChatService::instance().getBatchMessages(std::move(conversationIds));
        const RawApiResponse answer = co_await std::move(asking);
        // A refused request and a successful one without data both become nullopt, so the caller
        // has a single "no answer" case to handle.
        if (!answer.success || !answer.data)
            co_return std::nullopt;
        co_return *answer.data;
    };
}

} // namespace

// Only stores its collaborators; no file is touched before init(). The data layer and the clock
// are held by reference and must outlive the service.
LocalDbService::LocalDbService(DataLayer &dataLayer, DatabaseOpener opener, DatabaseFileDeleter deleter, Clock &clock)
    : _dataLayer(dataLayer), _opener(std::move(opener)), _deleter(std::move(deleter)), _clock(clock)
{
}

LocalDbService::~LocalDbService()
{
    // A destructor cannot co_await, so it takes the blocking way of closing. After an earlier
    // close _db is null and this does nothing more.
    closeNow();
}

LocalDbService &LocalDbService::instance()
{
    // Built once, on first use, and never deleted: the destructor does not run for this instance,
    // so closing at the end of the run takes an explicit closeNow().
    static LocalDbService *service = [] {
        auto *made = new LocalDbService(
            DataLayer::instance(),
            [](const QString &userId) { return std::shared_ptr<AppDatabase>(AppDatabase::forUser(userId)); },
            [](const QString &userId) { AppDatabase::deleteDatabaseFile(userId); });
        made->setBatchMessagesRequest(chatServiceBatchMessages());
        return made;
    }();
    return *service;
}

// Switches to the given user's database: closes the one open before, opens the new one and hands
// it to the data layer. Calling it again for the same user reopens nothing.
QCoro::Task<> LocalDbService::init(QString userId)
{
    // _db is tested as well as the id because a failed opening leaves the id set. A second call
    // for the same user then tries to open again instead of ending here.
    if (_currentUserId == userId && _db) {
        // The data layer may have let go of it at a sign-out; hand it over again.
        _dataLayer.setDatabase(std::make_shared<AppDatabaseCacheStore>(_db));
        co_return;
    }
    // The local copy keeps the old database alive until its closing has finished, even if another
    // call clears _db during the wait.
    if (const std::shared_ptr<AppDatabase> previous = _db) {
        QCoro::Task<> closing = previous->close();
        co_await std::move(closing);
    }
    _db.reset();
    // Set before opening, so after a failure currentUserId() names the user while hasDatabase() is
    // false.
    _currentUserId = userId;
    try {
        // A throwing opener leaves _db null. The failure is logged and init() ends normally, so
        // the session goes on without stored messages.
        _db = _opener(userId);
    } catch (...) {
        logLine(QStringLiteral("LocalDbService"),
                QStringLiteral("DB init failed for user ") + userId + QStringLiteral(": ") + currentExceptionText());
        co_return;
    }
    _dataLayer.setDatabase(std::make_shared<AppDatabaseCacheStore>(_db));
}

QCoro::Task<> LocalDbService::resetIdentity()
{
    // Both members are emptied before the first suspension and not touched after it. Work started
    // during the closing finds no database, and an init() running meanwhile keeps what it has set.
    const std::shared_ptr<AppDatabase> previous = std::exchange(_db, nullptr);
    _currentUserId.reset();
    if (!previous)
        co_return;
    try {
        QCoro::Task<> closing = previous->close();
        co_await std::move(closing);
    } catch (...) {
        // The file stays on disk and is opened afresh at the next sign-in.
    }
}

QCoro::Task<> LocalDbService::closeKeepingUnsent()
{
    if (const std::shared_ptr<AppDatabase> open = _db) {
        // Trimming has its own try block so that a failure there still leads on to the closing
        // below. It must come first, as it needs the database open.
        try {
            QCoro::Task<> trimming = open->keepOnlyUnsent();
            co_await std::move(trimming);
        } catch (...) {
            // The whole file stays: more than asked is kept, nothing the user typed is lost.
            logLine(QStringLiteral("LocalDbService"), QStringLiteral("trimming at sign-out failed (exception_type=")
                                                          + errorTypeName(std::current_exception()) + QLatin1Char(')'));
        }
        QCoro::Task<> closing = open->close();
        co_await std::move(closing);
    }
    _db.reset();
    _currentUserId.reset();
}

void LocalDbService::deleteDatabaseOf(const QString &userId)
{
    try {
        _deleter(userId);
    } catch (...) {
        // Named after the deleted account, a file left behind is opened by no other.
    }
}

void LocalDbService::closeNow()
{
    // Detaching the pointer before closing makes a repeated call harmless: the second one finds
    // null.
    if (const std::shared_ptr<AppDatabase> open = std::exchange(_db, nullptr))
        open->closeNow();
    _currentUserId.reset();
}

QCoro::Task<> LocalDbService::insertMessage(Message message)
{
    // This local copy, not the member, is used from here on, because _db may be reset or replaced
    // while the write is awaited.
    const std::shared_ptr<AppDatabase> db = _db;
    if (!db)
        co_return;
    // The conversion to a row sits inside the try block too, so a message that cannot be converted
    // is logged like a failed write.
    try {
        QCoro::Task<> writing = db->insertMessage(ChatRowMapping::messageToCompanion(message));
        co_await std::move(writing);
    } catch (...) {
        logLine(QStringLiteral("DB"), QStringLiteral("insertMessage failed (non-critical): ") + currentExceptionText());
    }
}

QCoro::Task<> LocalDbService::insertMessages(QList<Message> messages)
{
    const std::shared_ptr<AppDatabase> db = _db;
    if (!db)
        co_return;
    // The batch is converted first and goes to the database in one call rather than one call per
    // message.
    QList<MessagesTableCompanion> rows;
    rows.reserve(messages.size());
    for (const Message &message : messages)
        rows.append(ChatRowMapping::messageToCompanion(message));
    try {
        QCoro::Task<> writing = db->insertMessages(std::move(rows));
        co_await std::move(writing);
    } catch (...) {
        logLine(QStringLiteral("DB"),
                QStringLiteral("insertMessages failed (non-critical): ") + currentExceptionText());
    }
}

// limit and offset reach the database unchanged: limit 20 with offset 40 skips the 40 newest
// messages and reads up to 20 after them. No open database looks the same as an empty
// conversation; hasDatabase() tells them apart.
QCoro::Task<QList<Message>> LocalDbService::getMessages(qint64 conversationId, qint64 limit, qint64 offset)
{
    QList<Message> messages;
    const std::shared_ptr<AppDatabase> db = _db;
    if (!db)
        co_return messages;
    QCoro::Task<QList<MessagesTableData>> reading = db->getMessages(conversationId, limit, offset);
    const QList<MessagesTableData> rows = co_await std::move(reading);
    for (const MessagesTableData &row : rows)
        messages.append(ChatRowMapping::rowToMessage(row));
    co_return messages;
}

// The old row is named separately because the message may carry a different id from the one it was
// stored under.
QCoro::Task<> LocalDbService::replaceMessage(qint64 previousId, Message message)
{
    const std::shared_ptr<AppDatabase> db = _db;
    if (!db)
        co_return;
    try {
        QCoro::Task<> writing = db->replaceMessage(previousId, ChatRowMapping::messageToCompanion(message));
        co_await std::move(writing);
    } catch (...) {
        logLine(QStringLiteral("DB"),
                QStringLiteral("replaceMessage failed (non-critical): ") + currentExceptionText());
    }
}

QCoro::Task<QList<Message>> LocalDbService::getUnsentMessages()
{
    QList<Message> messages;
    const std::shared_ptr<AppDatabase> db = _db;
    if (!db)
        co_return messages;
    QCoro::Task<QList<MessagesTableData>> reading = db->getUnsentMessages();
    const QList<MessagesTableData> rows = co_await std::move(reading);
    for (const MessagesTableData &row : rows)
        messages.append(ChatRowMapping::rowToMessage(row));
    co_return messages;
}

QCoro::Task<> LocalDbService::keepCommunityUnsent(qint64 communityId, QJsonObject row)
{
    const std::shared_ptr<AppDatabase> db = _db;
    // A missing or non-text id reads as an empty string. Such a row is not stored, since
    // forgetCommunityUnsent() finds rows by this id alone.
    const QString clientMsgId = row.value(QLatin1String("client_msg_id")).toString();
    if (!db || clientMsgId.isEmpty())
        co_return;
    try {
        // The whole row is kept as compact JSON text, which getCommunityUnsent() parses back into
        // an object.
        QCoro::Task<> writing = db->putCommunityUnsent(
            communityId, clientMsgId, QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)));
        co_await std::move(writing);
    } catch (...) {
        logLine(QStringLiteral("DB"), QStringLiteral("keepCommunityUnsent failed: ") + currentExceptionText());
    }
}

QCoro::Task<QList<QJsonObject>> LocalDbService::getCommunityUnsent(qint64 communityId)
{
    QList<QJsonObject> rows;
    const std::shared_ptr<AppDatabase> db = _db;
    if (!db)
        co_return rows;
    try {
        QCoro::Task<QStringList> reading = db->getCommunityUnsent(communityId);
        const QStringList stored = co_await std::move(reading);
        for (const QString &text : stored) {
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
            // Text that does not parse gives a document that is no object, so one damaged entry is
            // skipped and the others are still returned.
            if (document.isObject())
                rows << document.object();
        }
    } catch (...) {
        logLine(QStringLiteral("DB"), QStringLiteral("getCommunityUnsent failed: ") + currentExceptionText());
    }
    co_return rows;
}

QCoro::Task<> LocalDbService::forgetCommunityUnsent(QString clientMsgId)
{
    const std::shared_ptr<AppDatabase> db = _db;
    if (!db)
        co_return;
    try {
        QCoro::Task<> deleting = db->deleteCommunityUnsent(std::move(clientMsgId));
        co_await std::move(deleting);
    } catch (...) {
        logLine(QStringLiteral("DB"), QStringLiteral("forgetCommunityUnsent failed: ") + currentExceptionText());
    }
}

QCoro::Task<> LocalDbService::deleteMessage(qint64 messageId)
{
    // There is no catch here: unlike a failed insert, a failed deletion reaches the caller.
    if (const std::shared_ptr<AppDatabase> db = _db) {
        QCoro::Task<> deleting = db->deleteMessage(messageId);
        co_await std::move(deleting);
    }
}

QCoro::Task<> LocalDbService::updateMessageReadStatus(qint64 messageId)
{
    if (const std::shared_ptr<AppDatabase> db = _db) {
        QCoro::Task<> updating = db->updateMessageReadStatus(messageId);
        co_await std::move(updating);
    }
}

QCoro::Task<> LocalDbService::insertConversations(QList<Conversation> conversations)
{
    const std::shared_ptr<AppDatabase> db = _db;
    if (!db)
        co_return;
    QList<ConversationsTableCompanion> rows;
    for (const Conversation &conversation : conversations) {
        // Community conversations are dropped here, which keeps them out of the table: of three
        // conversations with one community among them, two rows are written. The rows are stamped
        // with the injected clock's time.
        if (!conversation.isCommunity())
            rows.append(ChatRowMapping::conversationToCompanion(conversation, _clock.nowMs()));
    }
    // A list of nothing but community conversations ends here without a database call.
    if (rows.isEmpty())
        co_return;
    QCoro::Task<> writing = db->insertConversations(std::move(rows));
    co_await std::move(writing);
}

QCoro::Task<QList<Conversation>> LocalDbService::getConversations()
{
    QList<Conversation> conversations;
    const std::shared_ptr<AppDatabase> db = _db;
    if (!db)
        co_return conversations;
    QCoro::Task<QList<ConversationsTableData>> reading = db->getConversations();
    const QList<ConversationsTableData> rows = co_await std::move(reading);
    for (const ConversationsTableData &row : rows)
        conversations.append(ChatRowMapping::rowToConversation(row));
    co_return conversations;
}

QCoro::Task<> LocalDbService::updateConversationLastMessage(qint64 conversationId, QString preview, QDateTime time,
                                                            qint64 unreadIncrement)
{
    if (const std::shared_ptr<AppDatabase> db = _db) {
        // The time is stored as milliseconds since the epoch, and the last argument is an amount
        // to add to the unread count, not the new count.
        QCoro::Task<> updating = db->updateConversationLastMessage(conversationId, preview, time.toMSecsSinceEpoch(),
                                                                   QStringLiteral("text"), unreadIncrement);
        co_await std::move(updating);
    }
}

QCoro::Task<> LocalDbService::clearConversationUnread(qint64 conversationId)
{
    if (const std::shared_ptr<AppDatabase> db = _db) {
        QCoro::Task<> updating = db->clearConversationUnread(conversationId);
        co_await std::move(updating);
    }
}

QCoro::Task<> LocalDbService::deleteConversation(qint64 conversationId)
{
    if (const std::shared_ptr<AppDatabase> db = _db) {
        QCoro::Task<> deleting = db->deleteConversation(conversationId);
        co_await std::move(deleting);
    }
}

// Answers the count the database reports, or 0 when none is open.
QCoro::Task<qint64> LocalDbService::pruneMessages(qint64 conversationId)
{
    const std::shared_ptr<AppDatabase> db = _db;
    if (!db)
        co_return 0;
    QCoro::Task<qint64> pruning = db->pruneMessages(conversationId);
    const qint64 deleted = co_await std::move(pruning);
    co_return deleted;
}

QCoro::Task<> LocalDbService::preloadRecentConversationMessages()
{
    // Both are checked because a failed init() leaves a user id without a database.
    if (!_db || !_currentUserId)
        co_return;
    // The preload object lives in this coroutine's frame and borrows the service, the data layer
    // and the clock. Awaiting run() before returning keeps it alive for as long as it works.
    RecentMessagesPreload preload(*this, _dataLayer, _batchMessages, _clock);
    QCoro::Task<> running = preload.run(*_currentUserId);
    co_await std::move(running);
}
