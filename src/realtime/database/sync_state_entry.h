#pragma once

#include "platform/sql/sql_row.h"
#include "platform/sql/sql_value.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace realtime {

// One account's row of the sync_state table as the table layer reads and writes it.
struct SyncStateEntry {
    QString accountId;
    qint64 lastReceivedSeq = 0;
    std::optional<qint64> lastSyncTime;

    bool operator==(const SyncStateEntry &) const = default;

    // Columns are looked up as `prefix.name` when a prefix is given (joined selects).
    static SyncStateEntry fromRow(const SqlRow &row, const QString &prefix = QString());
    // Column name and value; without a sync time that column is left out.
    QList<std::pair<QString, SqlValue>> toColumns() const;
    QJsonObject toJson() const;
    QString toString() const;
};

size_t qHash(const SyncStateEntry &entry, size_t seed = 0);

} // namespace realtime
