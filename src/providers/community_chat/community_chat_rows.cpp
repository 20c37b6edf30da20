/*
 * Reads loosely typed JSON message rows and merges the server's pages with the rows this device is
 * still sending. Ids and words are compared through text(), so an absent key reads as empty.
 * mergeServerMessages picks the rows to keep and leaves their order to sortByTime, which goes by
 * the server's time for placed rows and by the microseconds in the client id for unsent ones.
 * Other functions unwrap answers whose layout varies, or turn a row into a quote preview or a send
 * request.
 */
#include "providers/community_chat/community_chat_rows.h"

#include "platform/json/json_number.h"
#include "platform/json/json_text.h"
#include "utils/app_date_utils.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cstdlib>

namespace {

const QString sendingStatus = QStringLiteral("sending");
const QString failedStatus = QStringLiteral("failed");

// The dots come on top of the length: 31 characters cut to 30 give 33.
QString cut(const QString &text, qsizetype length)
{
    return text.size() > length ? text.left(length) + QStringLiteral("...") : text;
}

std::optional<QString> firstNonEmpty(const QJsonObject &map)
{
    // The order is the preference, and an empty value counts as missing, so a blank "url" still
    // lets "file_url" answer.
    for (const char *key : {"url", "file_url", "media_url"}) {
        const QString value = CommunityChatRows::text(map.value(QLatin1String(key)));
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

// When the device that sent the row made it: the microseconds its client id
// ends with ("community_" + community + "_" + microseconds); none without one.
std::optional<qint64> sentAt(const QJsonObject &row)
{
    const QString clientId = CommunityChatRows::text(row.value(QLatin1String("client_msg_id")));
    bool ok = false;
    // Section -1 is what follows the last underscore: "community_7_1700000000000000" gives
    // 1700000000000000.
    const qint64 micros = clientId.section(QLatin1Char('_'), -1).toLongLong(&ok);
    return ok && clientId.startsWith(QLatin1String("community_")) ? std::optional<qint64>(micros) : std::nullopt;
}

// An unsent row stays above its sender's messages that the server placed and that were sent after it.
bool sentBefore(const QJsonObject &unsent, const QJsonObject &placed)
{
    const std::optional<qint64> unsentAt = sentAt(unsent);
    const std::optional<qint64> placedAt = sentAt(placed);
    return unsentAt && placedAt && *unsentAt < *placedAt
           && CommunityChatRows::text(unsent.value(QLatin1String("sender_id")))
                  == CommunityChatRows::text(placed.value(QLatin1String("sender_id")));
}

} // namespace

std::optional<qint64> CommunityChatRows::parseInt(const QJsonValue &value)
{
    if (value.isDouble())
        return jsonWholeNumber(value);
    bool ok = false;
    // "12" gives 12, while "12.5", "true" and the empty text of a null give nothing.
    const qint64 parsed = text(value).toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

QString CommunityChatRows::text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
    case QJsonValue::Bool:
        return jsonTextForm(value);
    default:
        return {};
    }
}

bool CommunityChatRows::isUnsent(const QJsonObject &row)
{
    const QString status = text(row.value(QLatin1String("status")));
    return status == sendingStatus || status == failedStatus;
}

std::optional<qint64> CommunityChatRows::messageId(const QJsonObject &row)
{
    return parseInt(row.value(QLatin1String("id")));
}

// The prefix keeps the two kinds of id apart: a server id 57 gives "57", a client id 57 gives
// "client:57". An id that is a list or a map has no text and falls through to the client id.
std::optional<QString> CommunityChatRows::messageIdentity(const QJsonObject &row)
{
    const QJsonValue id = row.value(QLatin1String("id"));
    if (!id.isUndefined() && !id.isNull()) {
        const QString idText = text(id);
        if (!idText.isEmpty())
            return idText;
    }
    const QString clientId = text(row.value(QLatin1String("client_msg_id")));
    if (!clientId.isEmpty())
        return QStringLiteral("client:") + clientId;
    return std::nullopt;
}

QDateTime CommunityChatRows::messageTime(const QJsonObject &row)
{
    const QJsonValue created = row.value(QLatin1String("created_at"));
    if (created.isString())
        if (const std::optional<QDateTime> time = AppDateUtils::parseServerTime(created.toString()))
            return *time;
    // The epoch puts a placed row without a readable time ahead of the later dated ones in
    // sortByTime.
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

QString CommunityChatRows::messageType(const QJsonObject &row)
{
    const QJsonValue type = row.value(QLatin1String("message_type"));
    return type.isUndefined() || type.isNull() ? QStringLiteral("text") : text(type);
}

bool CommunityChatRows::isMatchingOptimistic(const QJsonObject &listed, const QJsonObject &server)
{
    const QString status = text(listed.value(QLatin1String("status")));
    if (status != sendingStatus && status != failedStatus)
        return false;
    const QString serverClientId = text(server.value(QLatin1String("client_msg_id")));
    if (!serverClientId.isEmpty())
        return serverClientId == text(listed.value(QLatin1String("client_msg_id")));
    if (status != sendingStatus)
        return false;
    // Going through text() makes a media_url missing from one row equal to an empty one in the
    // other.
    const auto same = [&](const char *key) {
        return text(listed.value(QLatin1String(key))) == text(server.value(QLatin1String(key)));
    };
    if (!same("sender_id") || !same("content") || !same("media_url") || messageType(listed) != messageType(server))
        return false;
    // Whole seconds, cut toward zero, in either direction: 179.9 seconds apart still matches and
    // 180 does not. A time unreadable on one side only becomes the epoch and so falls far outside.
    const qint64 apart = messageTime(listed).msecsTo(messageTime(server)) / 1000;
    return std::abs(apart) < 180;
}

QList<QJsonObject> CommunityChatRows::mergeServerMessages(const QList<QJsonObject> &current,
                                                          const QList<QJsonObject> &server, bool keepNewer)
{
    // Stays unset for an empty page, and then only unsent rows are carried over.
    std::optional<QDateTime> newest;
    for (const QJsonObject &row : server)
        if (!newest || messageTime(row) > *newest)
            newest = messageTime(row);
    QSet<QString> identities;
    // Needed beside the identities: an unsent row may be known as "client:X" while its stored copy
    // goes by its server id, say "57", so only the client id X shows they are one message.
    QSet<QString> clientIds;
    for (const QJsonObject &row : server) {
        if (const std::optional<QString> identity = messageIdentity(row))
            identities.insert(*identity);
        const QString clientId = text(row.value(QLatin1String("client_msg_id")));
        if (!clientId.isEmpty())
            clientIds.insert(clientId);
    }
    QList<QJsonObject> merged = server;
    for (const QJsonObject &row : current) {
        const bool unsent = isUnsent(row);
        // Strictly later: with the newest page row at 12:00:05, a placed row of 12:00:05 is
        // dropped and one of 12:00:06 can stay.
        const bool newer = keepNewer && newest && messageTime(row) > *newest;
        if (!unsent && !newer)
            continue;
        const std::optional<QString> identity = messageIdentity(row);
        if (identity && identities.contains(*identity))
            continue;
        const QString clientId = text(row.value(QLatin1String("client_msg_id")));
        if (!clientId.isEmpty() && clientIds.contains(clientId))
            continue;
        merged.append(row);
    }
    sortByTime(merged);
    return merged;
}

// Splits the rows into two lists, sorts each by its own clock and weaves them back. Unsent rows
// sent at 100 and 300, with the same sender's placed message sent at 200, come out as 100, 200,
// 300. Placed messages of other senders pull no unsent row up, so what is left over goes to the
// end.
void CommunityChatRows::sortByTime(QList<QJsonObject> &rows)
{
    QList<std::pair<qint64, QJsonObject>> placed;
    QList<QJsonObject> unsent;
    for (const QJsonObject &row : std::as_const(rows)) {
        if (isUnsent(row))
            unsent.append(row);
        else
            placed.append({messageTime(row).toMSecsSinceEpoch(), row});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // A row without a send time is an empty optional, which compares below every value and so goes
    // first among the unsent.
    std::stable_sort(unsent.begin(), unsent.end(),
                     [](const QJsonObject &a, const QJsonObject &b) { return sentAt(a) < sentAt(b); });
    // Both lists hold copies and together have as many rows as the input, so it can be overwritten
    // in place from the front.
    qsizetype out = 0;
    qsizetype next = 0;
    for (const auto &[time, row] : std::as_const(placed)) {
        // Only the first remaining unsent row is tested; when it does not belong here, those
        // behind it wait too, which keeps the sending order.
        while (next < unsent.size() && sentBefore(unsent.at(next), row))
            rows[out++] = unsent.at(next++);
        rows[out++] = row;
    }
    while (next < unsent.size())
        rows[out++] = unsent.at(next++);
}

QString CommunityChatRows::quotePreviewOf(const QJsonObject &row)
{
    const QString type = messageType(row);
    if (type == QLatin1String("image"))
        return QStringLiteral("[图片]");
    if (type == QLatin1String("video"))
        return QStringLiteral("[视频]");
    const QString content = text(row.value(QLatin1String("content")));
    if (type == QLatin1String("post")) {
        const QString trimmed = content.trimmed();
        return trimmed.isEmpty() ? QStringLiteral("[帖子]") : QStringLiteral("[帖子] ") + cut(trimmed, 30);
    }
    return cut(content, 50);
}

std::optional<QJsonObject> CommunityChatRows::extractMessageMap(const QJsonValue &data)
{
    if (!data.isObject())
        return std::nullopt;
    const QJsonObject map = data.toObject();
    const QJsonValue inner = map.value(QLatin1String("message"));
    return inner.isObject() ? inner.toObject() : map;
}

std::optional<QString> CommunityChatRows::extractUploadUrl(const QJsonValue &data)
{
    if (data.isString())
        return data.toString().isEmpty() ? std::nullopt : std::optional<QString>(data.toString());
    if (!data.isObject())
        return std::nullopt;
    const QJsonObject map = data.toObject();
    // The outer map wins over the nested one, and only one level of "data" is opened.
    if (std::optional<QString> url = firstNonEmpty(map))
        return url;
    const QJsonValue inner = map.value(QLatin1String("data"));
    return inner.isObject() ? firstNonEmpty(inner.toObject()) : std::nullopt;
}

QList<QJsonObject> CommunityChatRows::mapsOf(const QJsonValue &list)
{
    QList<QJsonObject> maps;
    for (const QJsonValue &item : list.toArray())
        if (item.isObject())
            maps.append(item.toObject());
    return maps;
}

QJsonArray CommunityChatRows::memberItems(const QJsonValue &data)
{
    if (data.isArray())
        return data.toArray();
    if (!data.isObject())
        return {};
    const QJsonObject map = data.toObject();
    for (const char *key : {"members", "items", "data"}) {
        const QJsonValue value = map.value(QLatin1String(key));
        // The first key that is present and not null decides, even when its value is empty or no
        // list: an empty "members" hides a filled "items".
        if (!value.isUndefined() && !value.isNull())
            return value.toArray();
    }
    return {};
}

CommunityApiService::ChatMessage CommunityChatRows::chatMessageOf(const QJsonObject &row)
{
    CommunityApiService::ChatMessage message;
    message.content = text(row.value(QLatin1String("content")));
    message.messageType = messageType(row);
    const QString clientId = text(row.value(QLatin1String("client_msg_id")));
    if (!clientId.isEmpty())
        message.clientMsgId = clientId;
    const QString media = text(row.value(QLatin1String("media_url")));
    if (!media.isEmpty())
        message.mediaUrl = media;
    QList<qint64> mentions;
    for (const QJsonValue &id : row.value(QLatin1String("mention_user_ids")).toArray())
        if (const std::optional<qint64> parsed = parseInt(id))
            mentions.append(*parsed);
    if (!mentions.isEmpty())
        message.mentionUserIds = mentions;
    QJsonValue quote = row.value(QLatin1String("quote_message_id"));
    // Only an absent key turns to the other spelling; an explicit null stays and parses to no
    // quote.
    if (quote.isUndefined())
        quote = row.value(QLatin1String("quoteMessageId"));
    message.quoteMessageId = parseInt(quote);
    return message;
}
