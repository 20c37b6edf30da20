/*
 * Defines the conversations_table columns and moves rows between SQL values and the two C++ forms:
 * the full data row and the partial companion. The column list in table() fixes the order, and
 * fromValues and both values() methods repeat it by hand. A column added, removed or moved must
 * therefore change in all four places at once, or values land in the wrong fields.
 */
#include "services/database/conversations_table.h"

const TableDescriptor &ConversationsTableDescriptor::table()
{
    // The flag after the field name says whether the column may be NULL, and an optional last
    // argument is its default as SQL text, which is why 'text' carries its own quotes. Only id has
    // neither NULL nor a default to fall back on.
    static const TableDescriptor descriptor(
        QStringLiteral("conversations_table"),
        {
            integerColumn(QStringLiteral("id"), QStringLiteral("id"), false),
            integerColumn(QStringLiteral("user1_id"), QStringLiteral("user1Id"), true),
            integerColumn(QStringLiteral("user2_id"), QStringLiteral("user2Id"), true),
            integerColumn(QStringLiteral("other_user_id"), QStringLiteral("otherUserId"), true),
            textColumn(QStringLiteral("other_user_name"), QStringLiteral("otherUserName"), true),
            textColumn(QStringLiteral("other_user_avatar"), QStringLiteral("otherUserAvatar"), true),
            textColumn(QStringLiteral("other_user_username"), QStringLiteral("otherUserUsername"), true),
            textColumn(QStringLiteral("last_message"), QStringLiteral("lastMessage"), true),
            textColumn(QStringLiteral("last_message_type"), QStringLiteral("lastMessageType"), false,
                       QStringLiteral("'text'")),
            textColumn(QStringLiteral("last_message_media_url"), QStringLiteral("lastMessageMediaUrl"), true),
            integerColumn(QStringLiteral("last_message_related_id"), QStringLiteral("lastMessageRelatedId"), true),
            booleanColumn(QStringLiteral("last_message_is_recalled"), QStringLiteral("lastMessageIsRecalled"), false,
                          QStringLiteral("0")),
            integerColumn(QStringLiteral("last_message_at"), QStringLiteral("lastMessageAt"), true),
            integerColumn(QStringLiteral("unread_count"), QStringLiteral("unreadCount"), false, QStringLiteral("0")),
            booleanColumn(QStringLiteral("is_online"), QStringLiteral("isOnline"), false, QStringLiteral("0")),
            integerColumn(QStringLiteral("created_at"), QStringLiteral("createdAt"), true),
        },
        QStringLiteral("id"));
    return descriptor;
}

ConversationsTableData ConversationsTableData::fromRow(const SqlRow &row, const QString &prefix)
{
    return fromValues(table().readValues(row, prefix));
}

ConversationsTableData ConversationsTableData::fromValues(const QList<SqlValue> &v)
{
    // Nullable columns are read into optionals, so a stored NULL stays distinct from 0 or empty
    // text; the NOT NULL ones are read directly.
    ConversationsTableData d;
    d.id = v[0].toInt64();
    d.user1Id = v[1].toOptionalInt64();
    d.user2Id = v[2].toOptionalInt64();
    d.otherUserId = v[3].toOptionalInt64();
    d.otherUserName = v[4].toOptionalText();
    d.otherUserAvatar = v[5].toOptionalText();
    d.otherUserUsername = v[6].toOptionalText();
    d.lastMessage = v[7].toOptionalText();
    d.lastMessageType = v[8].toText();
    d.lastMessageMediaUrl = v[9].toOptionalText();
    d.lastMessageRelatedId = v[10].toOptionalInt64();
    d.lastMessageIsRecalled = v[11].toBool();
    d.lastMessageAt = v[12].toOptionalInt64();
    // Index 13 is the fourteenth column, unread_count; inserting a column before it would shift
    // this and every later index.
    d.unreadCount = v[13].toInt64();
    d.isOnline = v[14].toBool();
    d.createdAt = v[15].toOptionalInt64();
    return d;
}

QList<SqlValue> ConversationsTableData::values() const
{
    // An empty optional becomes a NULL value here, not a gap, so the list has one entry for each
    // column.
    return {id,
            user1Id,
            user2Id,
            otherUserId,
            otherUserName,
            otherUserAvatar,
            otherUserUsername,
            lastMessage,
            lastMessageType,
            lastMessageMediaUrl,
            lastMessageRelatedId,
            lastMessageIsRecalled,
            lastMessageAt,
            unreadCount,
            isOnline,
            createdAt};
}

// Unlike the data row's list, an absent column gives an empty slot, which keeps the later ones in
// position. With only id 7 and unreadCount 0 set, the list still has sixteen entries, filled at 0
// and 13, and CompanionWriter names just those two columns. The zero counts as present and is
// written.
CompanionValues ConversationsTableCompanion::values() const
{
    return {id.toSql(),
            user1Id.toSql(),
            user2Id.toSql(),
            otherUserId.toSql(),
            otherUserName.toSql(),
            otherUserAvatar.toSql(),
            otherUserUsername.toSql(),
            lastMessage.toSql(),
            lastMessageType.toSql(),
            lastMessageMediaUrl.toSql(),
            lastMessageRelatedId.toSql(),
            lastMessageIsRecalled.toSql(),
            lastMessageAt.toSql(),
            unreadCount.toSql(),
            isOnline.toSql(),
            createdAt.toSql()};
}
