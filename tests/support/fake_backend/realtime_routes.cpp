#include "support/fake_backend/realtime_routes.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

constexpr qint64 firstMessageId = 5000;

QString compactJson(const QJsonObject &frame)
{
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

} // namespace

RealtimeRoutes::RealtimeRoutes(FakeWebSocketHub &hub) : _hub(hub)
{
    _hub.setFrameHandler([this](const QString &frame) { return answer(frame); });
}

RealtimeRoutes::~RealtimeRoutes()
{
    _hub.setFrameHandler({});
}

qint64 RealtimeRoutes::push(const QJsonObject &payload)
{
    const qint64 seq = record(payload);
    _hub.send(messageFrame(seq));
    return seq;
}

qint64 RealtimeRoutes::record(const QJsonObject &payload)
{
    _events << payload;
    return _events.size();
}

QJsonObject RealtimeRoutes::messageFrame(qint64 seq) const
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("message")},
                       {QStringLiteral("seq"), seq},
                       {QStringLiteral("payload"), _events.at(seq - 1)}};
}

QStringList RealtimeRoutes::answer(const QString &text)
{
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = frame.value(QStringLiteral("type")).toString();
    const QJsonObject payload = frame.value(QStringLiteral("payload")).toObject();
    if (type == QLatin1String("send_message")) {
        ++_sendFrames;
        const QString ack = ackFor(payload);
        return _acknowledgesSends ? QStringList{ack} : QStringList{};
    }
    if (type == QLatin1String("sync") && _answersSync)
        return {syncResult(payload)};
    return {};
}

QString RealtimeRoutes::ackFor(const QJsonObject &payload)
{
    const QString clientMsgId = payload.value(QStringLiteral("client_msg_id")).toString();
    if (!_messageIds.contains(clientMsgId)) {
        _messageIds.insert(clientMsgId, firstMessageId + _messageIds.size());
        _acceptedOrder << clientMsgId;
        if (_onAccepted)
            _onAccepted(payload, _messageIds.value(clientMsgId));
    }
    return compactJson(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("ack")},
        {QStringLiteral("payload"), QJsonObject{{QStringLiteral("client_msg_id"), clientMsgId},
                                                {QStringLiteral("message_id"), _messageIds.value(clientMsgId)},
                                                {QStringLiteral("status"), 200}}},
    });
}

QString RealtimeRoutes::syncResult(const QJsonObject &payload) const
{
    const qint64 from = std::max<qint64>(1, payload.value(QStringLiteral("last_received_seq")).toInteger());
    const qint64 limit = payload.value(QStringLiteral("limit")).toInteger(200);
    QJsonArray list;
    qint64 seq = from;
    for (; seq <= lastSeq() && list.size() < limit; ++seq)
        list << messageFrame(seq);
    return compactJson(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("sync_result")},
        {QStringLiteral("payload"), QJsonObject{{QStringLiteral("list"), list},
                                                {QStringLiteral("count"), list.size()},
                                                {QStringLiteral("has_more"), seq <= lastSeq()}}},
    });
}
