#pragma once

#include "platform/sql/sql_row.h"
#include "platform/sql/sql_value.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

namespace realtime {

// One row of the outbox table as the table layer reads and writes it.
struct OutboxEntry {
    QString clientMsgId;
    QString payload;
    qint64 timestamp = 0;
    qint64 retryCount = 0;
    QString status;

    bool operator==(const OutboxEntry &) const = default;

    // Columns are looked up as `prefix.name` when a prefix is given (joined selects).
    static OutboxEntry fromRow(const SqlRow &row, const QString &prefix = QString());
    // Column name and value, in table order. Throws std::invalid_argument for
    // a status outside 1 to 10 characters, which the column does not take.
    QList<std::pair<QString, SqlValue>> toColumns() const;
    QJsonObject toJson() const;
    QString toString() const;
};

size_t qHash(const OutboxEntry &entry, size_t seed = 0);

} // namespace realtime
