/*
 * Describes a conversation in two forms. The data struct holds a complete stored row, with
 * optionals where the column may be NULL; the companion holds only what a write should touch, each
 * field being absent, NULL or a value. Both follow the column order of one descriptor, which lets
 * generic code match values to columns by position.
 */
#pragma once

#include "platform/sql/sql_row.h"
#include "services/database/companion_value.h"
#include "services/database/table_descriptor.h"
#include "services/database/table_record.h"

#include <QString>

#include <optional>

// The conversations_table descriptor: one row per direct conversation.
class ConversationsTableDescriptor {
public:
    static const TableDescriptor &table();
};

// One stored direct conversation.
struct ConversationsTableData {
    qint64 id = 0;
    std::optional<qint64> user1Id;
    std::optional<qint64> user2Id;
    std::optional<qint64> otherUserId;
    std::optional<QString> otherUserName;
    std::optional<QString> otherUserAvatar;
    std::optional<QString> otherUserUsername;
    std::optional<QString> lastMessage;
    // The column's default of 'text' applies when an insert leaves the type out; this struct
    // starts with an empty string instead.
    QString lastMessageType;
    std::optional<QString> lastMessageMediaUrl;
    std::optional<qint64> lastMessageRelatedId;
    bool lastMessageIsRecalled = false;
    std::optional<qint64> lastMessageAt;
    qint64 unreadCount = 0;
    bool isOnline = false;
    std::optional<qint64> createdAt;

    static const TableDescriptor &table() { return ConversationsTableDescriptor::table(); }
    static QString className() { return QStringLiteral("ConversationsTableData"); }
    static ConversationsTableData fromRow(const SqlRow &row, const QString &prefix = {});
    // Values in column order, already checked (TableDescriptor::checkValues).
    static ConversationsTableData fromValues(const QList<SqlValue> &values);
    QList<SqlValue> values() const;

    friend bool operator==(const ConversationsTableData &, const ConversationsTableData &) = default;
};

// Columns of a conversation to insert or update; absent ones are not written.
struct ConversationsTableCompanion {
    // The primary key: an insert whose id is already stored updates that row instead.
    CompanionValue<qint64> id;
    CompanionValue<qint64> user1Id;
    CompanionValue<qint64> user2Id;
    CompanionValue<qint64> otherUserId;
    CompanionValue<QString> otherUserName;
    CompanionValue<QString> otherUserAvatar;
    CompanionValue<QString> otherUserUsername;
    // Absent keeps the stored text, while a present NULL clears it.
    CompanionValue<QString> lastMessage;
    // The column is NOT NULL, so a present NULL makes CompanionWriter refuse the whole write.
    CompanionValue<QString> lastMessageType;
    CompanionValue<QString> lastMessageMediaUrl;
    CompanionValue<qint64> lastMessageRelatedId;
    CompanionValue<bool> lastMessageIsRecalled;
    CompanionValue<qint64> lastMessageAt;
    // A value replaces the stored count rather than adding to it; left absent, a stored 3 stays 3.
    CompanionValue<qint64> unreadCount;
    CompanionValue<bool> isOnline;
    CompanionValue<qint64> createdAt;

    static const TableDescriptor &table() { return ConversationsTableDescriptor::table(); }
    static QString className() { return QStringLiteral("ConversationsTableCompanion"); }
    CompanionValues values() const;

    // An absent field and a present NULL compare as different, since CompanionValue compares
    // presence too.
    friend bool operator==(const ConversationsTableCompanion &, const ConversationsTableCompanion &) = default;
};
