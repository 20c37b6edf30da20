/*
 * Converts an account's sync position between its SQL, JSON and log forms and hashes it. An absent
 * sync time is treated differently by each form: left out of the columns, null in JSON and the
 * word "null" in the log text.
 */
#include "realtime/database/sync_state_entry.h"

#include "realtime/database/column_name.h"

#include <QHashFunctions>
#include <QJsonValue>

namespace realtime {

SyncStateEntry SyncStateEntry::fromRow(const SqlRow &row, const QString &prefix)
{
    return SyncStateEntry{
        row.value(columnName(prefix, u"account_id")).toText(),
        row.value(columnName(prefix, u"last_received_seq")).toInt64(),
        row.value(columnName(prefix, u"last_sync_time")).toOptionalInt64(),
    };
}

QList<std::pair<QString, SqlValue>> SyncStateEntry::toColumns() const
{
    QList<std::pair<QString, SqlValue>> columns{
        {QStringLiteral("account_id"), accountId},
        {QStringLiteral("last_received_seq"), lastReceivedSeq},
    };
    // With a sync time of 0 the optional is still filled, so the column is written. The test asks
    // for presence, not for a value other than zero.
    if (lastSyncTime)
        columns.append({QStringLiteral("last_sync_time"), *lastSyncTime});
    return columns;
}

QJsonObject SyncStateEntry::toJson() const
{
    return QJsonObject{
        {QStringLiteral("accountId"), accountId},
        {QStringLiteral("lastReceivedSeq"), lastReceivedSeq},
        {QStringLiteral("lastSyncTime"), lastSyncTime ? QJsonValue(*lastSyncTime) : QJsonValue(QJsonValue::Null)},
    };
}

QString SyncStateEntry::toString() const
{
    return QStringLiteral("SyncStateEntry(accountId: %1, lastReceivedSeq: %2, lastSyncTime: %3)")
        .arg(accountId)
        .arg(lastReceivedSeq)
        .arg(lastSyncTime ? QString::number(*lastSyncTime) : QStringLiteral("null"));
}

size_t qHash(const SyncStateEntry &entry, size_t seed)
{
    // An absent time and a time of 0 both feed 0 into the hash. has_value is mixed in as well
    // because operator== tells the two apart.
    return qHashMulti(seed, entry.accountId, entry.lastReceivedSeq, entry.lastSyncTime.value_or(0),
                      entry.lastSyncTime.has_value());
}

} // namespace realtime
