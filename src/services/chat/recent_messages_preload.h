#pragma once

#include "models/message.h"
#include "platform/async/clock.h"
#include "services/chat/local_db_service.h"

#include <QJsonArray>
#include <QList>
#include <QString>

#include <qcorotask.h>

class DataLayer;

// Fills the recent-message caches of the latest conversations: first from
// the stored rows, then from the server's batch answer merged with them.
class RecentMessagesPreload {
public:
    static constexpr int conversationCount = 5;
    static constexpr int perPage = 30;

    RecentMessagesPreload(LocalDbService &store, DataLayer &dataLayer, LocalDbService::BatchMessagesRequest request,
                          Clock &clock);

    // The local part fails outward; the server part prints its failure and ends.
    QCoro::Task<> run(QString userId);

    // The conversation list of a batch answer; throws for an answer of another shape.
    static QJsonArray batchConversations(const QJsonValue &data);

private:
    QCoro::Task<> warmFromStoredRows(QList<qint64> conversationIds, QString userId);
    QCoro::Task<> mergeServerAnswer(QList<qint64> conversationIds, QString userId);
    QCoro::Task<> mergeAndPersist(qint64 conversationId, QList<Message> stored, QJsonArray serverMaps, QString userId);
    QCoro::Task<> writeRecent(qint64 conversationId, QString userId, QList<Message> newestFirst);

    LocalDbService &_store;
    DataLayer &_dataLayer;
    LocalDbService::BatchMessagesRequest _request;
    Clock &_clock;
};
