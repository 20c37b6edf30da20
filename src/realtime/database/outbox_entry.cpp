/*
 * Converts an outbox row between its SQL, JSON and log forms and hashes it. The conversions are
 * written out field by field, so a new field has to be added to each of them by hand.
 */
#include "realtime/database/outbox_entry.h"

#include "realtime/database/column_name.h"

#include <QHashFunctions>

#include <stdexcept>

namespace realtime {

OutboxEntry OutboxEntry::fromRow(const SqlRow &row, const QString &prefix)
{
    // The values fill the struct by position, so their order must follow the field order in the
    // header. Three of the fields are text, and swapping two of them would still compile.
    return OutboxEntry{
        row.value(columnName(prefix, u"client_msg_id")).toText(),
        row.value(columnName(prefix, u"payload")).toText(),
        row.value(columnName(prefix, u"timestamp")).toInt64(),
        row.value(columnName(prefix, u"retry_count")).toInt64(),
        row.value(columnName(prefix, u"status")).toText(),
    };
}

QList<std::pair<QString, SqlValue>> OutboxEntry::toColumns() const
{
    // The check runs before the list is built, so a rejected entry yields no columns at all.
    // "pending" has 7 characters and passes, an empty status throws.
    if (status.isEmpty() || status.size() > 10)
        throw std::invalid_argument("outbox status must hold 1 to 10 characters");
    return {
        {QStringLiteral("client_msg_id"), clientMsgId},
        {QStringLiteral("payload"), payload},
        {QStringLiteral("timestamp"), timestamp},
        {QStringLiteral("retry_count"), retryCount},
        {QStringLiteral("status"), status},
    };
}

QJsonObject OutboxEntry::toJson() const
{
    return QJsonObject{
        {QStringLiteral("clientMsgId"), clientMsgId}, {QStringLiteral("payload"), payload},
        {QStringLiteral("timestamp"), timestamp},     {QStringLiteral("retryCount"), retryCount},
        {QStringLiteral("status"), status},
    };
}

QString OutboxEntry::toString() const
{
    // One arg call with all the texts replaces the markers in a single pass. A payload that itself
    // contains "%3" is therefore printed as it is.
    return QStringLiteral("OutboxEntry(clientMsgId: %1, payload: %2, timestamp: %3, retryCount: %4, status: %5)")
        .arg(clientMsgId, payload, QString::number(timestamp), QString::number(retryCount), status);
}

size_t qHash(const OutboxEntry &entry, size_t seed)
{
    return qHashMulti(seed, entry.clientMsgId, entry.payload, entry.timestamp, entry.retryCount, entry.status);
}

} // namespace realtime
