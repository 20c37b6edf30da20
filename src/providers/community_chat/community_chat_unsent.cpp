/*
 * Combines the rows kept from an earlier chat with the cached ones, and finds which unsent rows a
 * server page already has. Rows are paired by client id, and CommunityChatRows::isUnsent decides
 * whether a listed row may still be replaced or confirmed.
 */
#include "providers/community_chat/community_chat_unsent.h"

#include "providers/community_chat/community_chat_rows.h"

#include <QSet>

#include <algorithm>

QString CommunityChatUnsent::sendFailedText()
{
    return QStringLiteral("发送失败，请重试");
}

QString CommunityChatUnsent::clientMsgId(const QJsonObject &row)
{
    return CommunityChatRows::text(row.value(QLatin1String("client_msg_id")));
}

QJsonObject CommunityChatUnsent::asFailed(QJsonObject row, const QString &failureText, bool retryable)
{
    // isUnsent() counts this status too, so a failed row can still be replaced or confirmed.
    row.insert(QLatin1String("status"), QStringLiteral("failed"));
    row.insert(QLatin1String("failure_message"), failureText);
    row.insert(QLatin1String("retryable"), retryable);
    return row;
}

QList<QJsonObject> CommunityChatUnsent::atOpening(QList<QJsonObject> cached, const QList<QJsonObject> &kept)
{
    for (const QJsonObject &row : kept) {
        const auto listed = std::find_if(cached.begin(), cached.end(), [&row](const QJsonObject &other) {
            return clientMsgId(other) == clientMsgId(row);
        });
        if (listed == cached.end())
            cached.append(row);
        else if (CommunityChatRows::isUnsent(*listed))
            *listed = row;
        // else the cached row is the server's copy: the message was sent
    }
    // Appended rows stand at the end until this sort gives them their place.
    CommunityChatRows::sortByTime(cached);
    return cached;
}

QStringList CommunityChatUnsent::confirmedBy(const QList<QJsonObject> &listed, const QList<QJsonObject> &page)
{
    // Empty ids stay out, or an unsent row without a client id would match any page row without
    // one.
    QSet<QString> onServer;
    for (const QJsonObject &row : page)
        if (const QString id = clientMsgId(row); !id.isEmpty())
            onServer.insert(id);
    QStringList confirmed;
    for (const QJsonObject &row : listed)
        if (CommunityChatRows::isUnsent(row) && onServer.contains(clientMsgId(row)))
            confirmed << clientMsgId(row);
    return confirmed;
}
