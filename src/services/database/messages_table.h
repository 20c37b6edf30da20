/*
 * Declares a chat message in two shapes over one table descriptor: a full record as stored, and a
 * companion holding just the columns a write should touch. Both expose table(), className() and
 * values(), which is what the shared template helpers use to print either one and to turn records
 * into JSON or hash them. The field order follows the descriptor's column order.
 */
#pragma once

#include "platform/sql/sql_row.h"
#include "services/database/companion_value.h"
#include "services/database/table_descriptor.h"
#include "services/database/table_record.h"

#include <QString>

#include <optional>

// The messages_table descriptor: one row per chat message; `id` is the row id.
class MessagesTableDescriptor {
public:
    static const TableDescriptor &table();
};

// One stored chat message.
struct MessagesTableData {
    // The zero and false initialisers only keep a fresh record determinate. They are separate from
    // the SQL defaults: a new record has an empty messageType, not 'text', because SQLite applies
    // a default only when an insert omits the column.
    qint64 id = 0;
    qint64 conversationId = 0;
    qint64 senderId = 0;
    // std::optional marks the nullable columns and has to agree with the nullable flag in the
    // descriptor.
    std::optional<QString> content;
    std::optional<QString> mediaUrl;
    std::optional<qint64> relatedId;
    QString messageType;
    bool isRead = false;
    std::optional<qint64> createdAt;
    std::optional<QString> requestId;
    std::optional<QString> clientMsgId;
    std::optional<qint64> seq;
    QString status;
    std::optional<double> uploadProgress;
    std::optional<qint64> quoteMessageId;
    std::optional<QString> quotePreview;
    bool isRecalled = false;
    std::optional<QString> failureCode;
    std::optional<QString> failureMessage;
    // Has three states: an empty optional is a stored NULL and is not the same as false.
    std::optional<bool> retryable;

    static const TableDescriptor &table() { return MessagesTableDescriptor::table(); }
    static QString className() { return QStringLiteral("MessagesTableData"); }
    static MessagesTableData fromRow(const SqlRow &row, const QString &prefix = {});
    // Values in column order, already checked (TableDescriptor::checkValues).
    static MessagesTableData fromValues(const QList<SqlValue> &values);
    QList<SqlValue> values() const;

    // Compares field by field, so two records with the same id but a different status are unequal.
    friend bool operator==(const MessagesTableData &, const MessagesTableData &) = default;
};

// Columns of a message to insert or update; absent ones are not written.
struct MessagesTableCompanion {
    // The wrapper is the same for nullable and NOT NULL columns, so the type of senderId does not
    // show that a message needs one; the descriptor's nullable flag and default do.
    CompanionValue<qint64> id;
    CompanionValue<qint64> conversationId;
    CompanionValue<qint64> senderId;
    CompanionValue<QString> content;
    CompanionValue<QString> mediaUrl;
    CompanionValue<qint64> relatedId;
    CompanionValue<QString> messageType;
    CompanionValue<bool> isRead;
    CompanionValue<qint64> createdAt;
    CompanionValue<QString> requestId;
    CompanionValue<QString> clientMsgId;
    CompanionValue<qint64> seq;
    CompanionValue<QString> status;
    CompanionValue<double> uploadProgress;
    CompanionValue<qint64> quoteMessageId;
    CompanionValue<QString> quotePreview;
    CompanionValue<bool> isRecalled;
    CompanionValue<QString> failureCode;
    CompanionValue<QString> failureMessage;
    CompanionValue<bool> retryable;

    static const TableDescriptor &table() { return MessagesTableDescriptor::table(); }
    static QString className() { return QStringLiteral("MessagesTableCompanion"); }
    CompanionValues values() const;

    friend bool operator==(const MessagesTableCompanion &, const MessagesTableCompanion &) = default;
};
