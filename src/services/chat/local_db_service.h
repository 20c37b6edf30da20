#pragma once

#include "models/conversation.h"
#include "models/message.h"
#include "platform/async/clock.h"
#include "services/database/app_database.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

class DataLayer;

// Owns the signed-in user's cache database and turns chat records into its
// rows and back. Without an open database every operation does nothing and
// answers an empty result. Community conversations are never stored.
class LocalDbService {
public:
    // Builds (does not open) the user's database; throws when the user id is
    // refused or the documents folder cannot be resolved.
    using DatabaseOpener = std::function<std::shared_ptr<AppDatabase>(const QString &userId)>;
    using DatabaseFileDeleter = std::function<void(const QString &userId)>;
    // The chat service's batch request for the newest messages of several
    // conversations: the answer's data when it succeeded and carried data.
    using BatchMessagesRequest = std::function<QCoro::Task<std::optional<QJsonValue>>(QList<qint64> conversationIds)>;

    LocalDbService(DataLayer &dataLayer, DatabaseOpener opener, DatabaseFileDeleter deleter,
                   Clock &clock = Clock::system());
    // Closes the database as closeNow() does.
    ~LocalDbService();
    LocalDbService(const LocalDbService &) = delete;
    LocalDbService &operator=(const LocalDbService &) = delete;

    // The run's instance: the signed-in user's database in the documents
    // folder, preloading through ChatService::getBatchMessages.
    static LocalDbService &instance();

    QCoro::Task<> init(QString userId);
    // Forgets the database and the user at once, then closes it; the file stays.
    QCoro::Task<> resetIdentity();
    // The end of a session: the database keeps only the messages the user
    // has not seen sent (they wait for the account's next session), then is
    // closed (a failure reaches the caller) and forgotten; the file stays.
    QCoro::Task<> closeKeepingUnsent();
    // The account is gone: its database files go too. Close the database first.
    void deleteDatabaseOf(const QString &userId);
    // Lets the open database finish its queued work, then closes it and
    // forgets it, without an event loop: the end of the run. Whoever still
    // holds the database gets "database is closed" for later work, so no
    // worker is left running into the program's exit.
    void closeNow();

    // Both print their failures and never fail outward.
    QCoro::Task<> insertMessage(Message message);
    QCoro::Task<> insertMessages(QList<Message> messages);
    // Newest first.
    QCoro::Task<QList<Message>> getMessages(qint64 conversationId, qint64 limit, qint64 offset = 0);
    QCoro::Task<> deleteMessage(qint64 messageId);
    // The message takes the place of the row under `previousId`, in one step.
    QCoro::Task<> replaceMessage(qint64 previousId, Message message);
    // Every stored message still on its way out, oldest first.
    QCoro::Task<QList<Message>> getUnsentMessages();
    QCoro::Task<> updateMessageReadStatus(qint64 messageId);

    // A community chat's rows that this device sent and the server has not
    // confirmed, each under its "client_msg_id". None of the three fails
    // outward: a failure is printed, a failed read gives none.
    QCoro::Task<> keepCommunityUnsent(qint64 communityId, QJsonObject row);
    QCoro::Task<QList<QJsonObject>> getCommunityUnsent(qint64 communityId);
    QCoro::Task<> forgetCommunityUnsent(QString clientMsgId);

    QCoro::Task<> insertConversations(QList<Conversation> conversations);
    // Latest message first.
    QCoro::Task<QList<Conversation>> getConversations();
    // Always stored as a text preview, whatever the message's kind.
    QCoro::Task<> updateConversationLastMessage(qint64 conversationId, QString preview, QDateTime time,
                                                qint64 unreadIncrement);
    QCoro::Task<> clearConversationUnread(qint64 conversationId);
    QCoro::Task<> deleteConversation(qint64 conversationId);
    QCoro::Task<qint64> pruneMessages(qint64 conversationId);

    // Warms the recent-message caches of the latest conversations from the
    // stored rows and from one batch request to the server.
    QCoro::Task<> preloadRecentConversationMessages();

    void setBatchMessagesRequest(BatchMessagesRequest request) { _batchMessages = std::move(request); }

    const std::optional<QString> &currentUserId() const { return _currentUserId; }
    bool hasDatabase() const { return _db != nullptr; }

private:
    DataLayer &_dataLayer;
    DatabaseOpener _opener;
    DatabaseFileDeleter _deleter;
    Clock &_clock;
    BatchMessagesRequest _batchMessages;
    std::shared_ptr<AppDatabase> _db;
    std::optional<QString> _currentUserId;
};
