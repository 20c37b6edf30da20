/*
 * Maps the messages_table columns to typed records and back. The descriptor's column list fixes
 * positions 0 to 19, and fromValues() and both values() methods rely on those positions instead of
 * names. Reading goes from a row through the descriptor's readValues(), which orders and checks
 * the values, into fromValues(); writing starts from values(). Adding, removing or moving a column
 * therefore means changing the descriptor, both structs and these three lists together.
 */
#include "services/database/messages_table.h"

const TableDescriptor &MessagesTableDescriptor::table()
{
    // Built once, on the first call, and shared by reference afterwards. Defaults are SQL literals
    // pasted into the DDL, so text ones carry their own single quotes: "'sent'" becomes DEFAULT
    // 'sent'. With no key clause given, the primary key is written as a separate table clause.
    static const TableDescriptor descriptor(
        QStringLiteral("messages_table"),
        {
            integerColumn(QStringLiteral("id"), QStringLiteral("id"), false),
            integerColumn(QStringLiteral("conversation_id"), QStringLiteral("conversationId"), false),
            integerColumn(QStringLiteral("sender_id"), QStringLiteral("senderId"), false),
            textColumn(QStringLiteral("content"), QStringLiteral("content"), true),
            textColumn(QStringLiteral("media_url"), QStringLiteral("mediaUrl"), true),
            integerColumn(QStringLiteral("related_id"), QStringLiteral("relatedId"), true),
            textColumn(QStringLiteral("message_type"), QStringLiteral("messageType"), false, QStringLiteral("'text'")),
            booleanColumn(QStringLiteral("is_read"), QStringLiteral("isRead"), false, QStringLiteral("0")),
            integerColumn(QStringLiteral("created_at"), QStringLiteral("createdAt"), true),
            textColumn(QStringLiteral("request_id"), QStringLiteral("requestId"), true),
            textColumn(QStringLiteral("client_msg_id"), QStringLiteral("clientMsgId"), true),
            integerColumn(QStringLiteral("seq"), QStringLiteral("seq"), true),
            textColumn(QStringLiteral("status"), QStringLiteral("status"), false, QStringLiteral("'sent'")),
            realColumn(QStringLiteral("upload_progress"), QStringLiteral("uploadProgress"), true),
            integerColumn(QStringLiteral("quote_message_id"), QStringLiteral("quoteMessageId"), true),
            textColumn(QStringLiteral("quote_preview"), QStringLiteral("quotePreview"), true),
            booleanColumn(QStringLiteral("is_recalled"), QStringLiteral("isRecalled"), false, QStringLiteral("0")),
            textColumn(QStringLiteral("failure_code"), QStringLiteral("failureCode"), true),
            textColumn(QStringLiteral("failure_message"), QStringLiteral("failureMessage"), true),
            booleanColumn(QStringLiteral("retryable"), QStringLiteral("retryable"), true),
        },
        QStringLiteral("id"));
    return descriptor;
}

MessagesTableData MessagesTableData::fromRow(const SqlRow &row, const QString &prefix)
{
    // readValues() throws on a NULL in a NOT NULL column, which is what lets fromValues() use the
    // plain getters there.
    return fromValues(table().readValues(row, prefix));
}

// Needs exactly one value per column in descriptor order; the indexes are not checked against the
// column names, so a shifted list would fill the wrong fields.
MessagesTableData MessagesTableData::fromValues(const QList<SqlValue> &v)
{
    MessagesTableData d;
    d.id = v[0].toInt64();
    d.conversationId = v[1].toInt64();
    d.senderId = v[2].toInt64();
    // Nullable columns use the toOptional getters, so a NULL stays distinct from an empty text or
    // a zero.
    d.content = v[3].toOptionalText();
    d.mediaUrl = v[4].toOptionalText();
    d.relatedId = v[5].toOptionalInt64();
    d.messageType = v[6].toText();
    d.isRead = v[7].toBool();
    d.createdAt = v[8].toOptionalInt64();
    d.requestId = v[9].toOptionalText();
    d.clientMsgId = v[10].toOptionalText();
    d.seq = v[11].toOptionalInt64();
    d.status = v[12].toText();
    d.uploadProgress = v[13].toOptionalDouble();
    d.quoteMessageId = v[14].toOptionalInt64();
    d.quotePreview = v[15].toOptionalText();
    d.isRecalled = v[16].toBool();
    d.failureCode = v[17].toOptionalText();
    d.failureMessage = v[18].toOptionalText();
    d.retryable = v[19].toOptionalBool();
    return d;
}

QList<SqlValue> MessagesTableData::values() const
{
    // Must mirror the indexes in fromValues(): senderId is third here and v[2] there.
    return {
        id,         conversationId, senderId,       content,  mediaUrl, relatedId,      messageType,    isRead,
        createdAt,  requestId,      clientMsgId,    seq,      status,   uploadProgress, quoteMessageId, quotePreview,
        isRecalled, failureCode,    failureMessage, retryable};
}

CompanionValues MessagesTableCompanion::values() const
{
    // An absent column still takes its place in the list as an empty entry, so position i keeps
    // meaning column i of the descriptor.
    return {id.toSql(),         conversationId.toSql(), senderId.toSql(),       content.toSql(),
            mediaUrl.toSql(),   relatedId.toSql(),      messageType.toSql(),    isRead.toSql(),
            createdAt.toSql(),  requestId.toSql(),      clientMsgId.toSql(),    seq.toSql(),
            status.toSql(),     uploadProgress.toSql(), quoteMessageId.toSql(), quotePreview.toSql(),
            isRecalled.toSql(), failureCode.toSql(),    failureMessage.toSql(), retryable.toSql()};
}
