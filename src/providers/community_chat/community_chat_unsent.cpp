#include "providers/community_chat/community_chat_unsent.h"

#include "providers/community_chat/community_chat_rows.h"

#include <QSet>

#include <algorithm>

namespace {

// Several sends of one row never run at once, so a set is enough.
QSet<QString> &runningSends()
{
    static QSet<QString> running;
    return running;
}

} // namespace

CommunityChatUnsent::UnderWay::UnderWay(QString clientMsgId) : _clientMsgId(std::move(clientMsgId))
{
    runningSends().insert(_clientMsgId);
}

CommunityChatUnsent::UnderWay::~UnderWay()
{
    runningSends().remove(_clientMsgId);
}

QString CommunityChatUnsent::sendFailedText()
{
    return QStringLiteral("发送失败，请重试");
}

bool CommunityChatUnsent::isUnsent(const QJsonObject &row)
{
    const QString status = CommunityChatRows::text(row.value(QLatin1String("status")));
    return status == QLatin1String("sending") || status == QLatin1String("failed");
}

QString CommunityChatUnsent::clientMsgId(const QJsonObject &row)
{
    return CommunityChatRows::text(row.value(QLatin1String("client_msg_id")));
}

QJsonObject CommunityChatUnsent::asFailed(QJsonObject row, const QString &failureText, bool retryable)
{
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
        else if (isUnsent(*listed))
            *listed = row;
        // else the cached row is the server's copy: the message was sent
    }
    for (QJsonObject &row : cached) {
        const bool cutShort = CommunityChatRows::text(row.value(QLatin1String("status"))) == QLatin1String("sending")
                              && !runningSends().contains(clientMsgId(row));
        if (cutShort)
            row = asFailed(row, sendFailedText(), true);
    }
    CommunityChatRows::sortByTime(cached);
    return cached;
}

QStringList CommunityChatUnsent::confirmedBy(const QList<QJsonObject> &listed, const QList<QJsonObject> &page)
{
    QSet<QString> onServer;
    for (const QJsonObject &row : page)
        if (const QString id = clientMsgId(row); !id.isEmpty())
            onServer.insert(id);
    QStringList confirmed;
    for (const QJsonObject &row : listed)
        if (isUnsent(row) && onServer.contains(clientMsgId(row)))
            confirmed << clientMsgId(row);
    return confirmed;
}
