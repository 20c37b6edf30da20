/*
 * Plays the server end of a chat channel on top of a FakeWebSocketHub. Incoming frames arrive in
 * answer(), which may switch the signed-in user, store a message, build a sync page or report a
 * read mark, and returns the frames to reply with. Events raised by a test or by an echo are first
 * appended to a user's journal, where their position becomes their sequence number, and only then
 * sent. Live frames and sync answers are both built from that journal, so they agree on number and
 * content. The fault switches act at separate points: on arrival, on echo and on what a sync may
 * carry.
 */
#include "support/fake_backend/realtime_routes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Answers are handed back as text, while hub.send() takes the object itself, so only answers pass
// through here.
QString compactJson(const QJsonObject &frame)
{
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

} // namespace

// The handler captures this object and the destructor uses the hub again, so the hub must outlive
// it.
RealtimeRoutes::RealtimeRoutes(FakeWebSocketHub &hub) : _hub(hub)
{
    _hub.setFrameHandler([this](const QString &frame) { return answer(frame); });
}

RealtimeRoutes::~RealtimeRoutes()
{
    // Without this the hub would keep a handler that points to a destroyed object.
    _hub.setFrameHandler({});
}

qint64 RealtimeRoutes::push(const QJsonObject &payload)
{
    // Recording must come first: messageFrame() reads the event back from the journal by its
    // number.
    const qint64 seq = record(payload);
    _hub.send(messageFrame(seq));
    return seq;
}

qint64 RealtimeRoutes::record(const QJsonObject &payload)
{
    return recordFor(_authorId, payload);
}

qint64 RealtimeRoutes::pushTo(qint64 userId, const QJsonObject &payload)
{
    const qint64 seq = recordFor(userId, payload);
    // For any other user the event just waits in the journal until that user signs in and syncs.
    if (userId == _authorId)
        _hub.send(messageFrame(seq));
    return seq;
}

qint64 RealtimeRoutes::recordFor(qint64 userId, const QJsonObject &payload)
{
    QList<QJsonObject> &journal = _journals[userId];
    journal << payload;
    // The event keeps its number and its place in the journal, so it can still be sent live; only
    // its number is marked as lost. With event 2 of 3 marked, a sync lists 1 and 3. The countdown
    // is shared by all users.
    if (_eventsOutOfSyncs > 0) {
        --_eventsOutOfSyncs;
        _lostFromHistory[userId].insert(journal.size());
    }
    return journal.size();
}

QJsonObject RealtimeRoutes::messageFrame(qint64 seq) const
{
    return frameOf(_journals.value(_authorId), seq);
}

// Numbers start at 1 and list positions at 0. A `seq` outside 1 to the journal's size breaks the
// precondition of at().
QJsonObject RealtimeRoutes::frameOf(const QList<QJsonObject> &journal, qint64 seq)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("message")},
                       {QStringLiteral("seq"), seq},
                       {QStringLiteral("payload"), journal.at(seq - 1)}};
}

qint64 RealtimeRoutes::nowMs() const
{
    return _nowMs ? _nowMs() : QDateTime::currentMSecsSinceEpoch();
}

QStringList RealtimeRoutes::answer(const QString &text)
{
    // Text that is not a JSON object yields an empty frame, which matches no type and gets no
    // answer.
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = frame.value(QStringLiteral("type")).toString();
    const QJsonObject payload = frame.value(QStringLiteral("payload")).toObject();
    if (type == QLatin1String("send_message")) {
        // Checked before the counter, so a lost send does not show in sendFramesReceived(),
        // whereas a refused one does.
        if (_sendsToLose > 0) {
            --_sendsToLose;
            return {};
        }
        ++_sendFrames;
        // Comes before store(), so a refused message leaves no id behind. The refusal is sent even
        // when acknowledgements are switched off.
        if (_refusal)
            return {refusalFor(payload.value(QStringLiteral("client_msg_id")).toString())};
        return store(payload);
    }
    // Gets no reply here, but from now on sender ids, live events and syncs belong to the new
    // user's journal.
    if (type == QLatin1String("auth") && _authorOfToken)
        _authorId = _authorOfToken(payload.value(QStringLiteral("token")).toString());
    if (type == QLatin1String("sync") && _answersSync)
        return {syncResult(payload)};
    if (type == QLatin1String("send_event") && _onConversationRead
        && payload.value(QStringLiteral("event")).toString() == QLatin1String("conversation_read"))
        _onConversationRead(payload.value(QStringLiteral("conversation_id")).toInteger());
    return {};
}

// The acknowledgement, then (when on) the echo of a message stored now.
QStringList RealtimeRoutes::store(const QJsonObject &payload)
{
    const QString clientMsgId = payload.value(QStringLiteral("client_msg_id")).toString();
    // A repeat ends here: no second id, callback or echo, at most the same acknowledgement again.
    // Sends without a client id share the empty one, so the second counts as a repeat of the
    // first.
    if (_messageIds.contains(clientMsgId))
        return _acknowledgesSends ? QStringList{ackFor(clientMsgId, _messageIds.value(clientMsgId))} : QStringList{};
    const qint64 messageId = nextMessageId();
    _messageIds.insert(clientMsgId, messageId);
    _acceptedOrder << clientMsgId;
    QJsonObject stored = payload;
    stored.insert(QStringLiteral("id"), messageId);
    stored.insert(QStringLiteral("sender_id"), _authorId);
    // UTC with milliseconds: a clock at 0 gives "1970-01-01T00:00:00.000Z".
    stored.insert(QStringLiteral("created_at"),
                  QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC).toString(Qt::ISODateWithMs));
    // Runs before the echo is recorded, so events pushed from the callback take lower numbers than
    // the echo.
    if (_onAccepted)
        _onAccepted(stored);
    QStringList answers;
    if (_acknowledgesSends)
        answers << ackFor(clientMsgId, messageId);
    if (_echoesSends) {
        // Recorded even if the echo is then lost, which leaves a gap in the numbers that the
        // client can fill by a sync.
        const qint64 seq = record(QJsonObject{{QStringLiteral("event"), QStringLiteral("new_message")},
                                              {QStringLiteral("conversation_id"), stored.value("conversation_id")},
                                              {QStringLiteral("data"), stored}});
        if (_echoesToLose > 0)
            --_echoesToLose;
        else
            answers << compactJson(messageFrame(seq));
    }
    return answers;
}

QString RealtimeRoutes::ackFor(const QString &clientMsgId, qint64 messageId)
{
    return compactJson(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("ack")},
        {QStringLiteral("payload"), QJsonObject{{QStringLiteral("client_msg_id"), clientMsgId},
                                                {QStringLiteral("message_id"), messageId},
                                                {QStringLiteral("status"), 200}}},
    });
}

void RealtimeRoutes::refuseSends(int status, const QString &code)
{
    _refusal = std::pair{status, code};
}

// Needs a refusal to be set, as it reads it unchecked; answer() tests that first.
QString RealtimeRoutes::refusalFor(const QString &clientMsgId) const
{
    return compactJson(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("ack")},
        {QStringLiteral("payload"), QJsonObject{{QStringLiteral("client_msg_id"), clientMsgId},
                                                {QStringLiteral("status"), _refusal->first},
                                                {QStringLiteral("code"), _refusal->second},
                                                {QStringLiteral("retryable"), true},
                                                {QStringLiteral("msg"), QStringLiteral("no such conversation")}}},
    });
}

QString RealtimeRoutes::syncResult(const QJsonObject &payload) const
{
    // The start is inclusive: a client that reports 4 gets event 4 again, then 5. A missing value
    // or 0 starts at 1.
    const qint64 from = std::max<qint64>(1, payload.value(QStringLiteral("last_received_seq")).toInteger());
    qint64 limit = payload.value(QStringLiteral("limit")).toInteger(200);
    if (_syncPageSize > 0)
        limit = std::min<qint64>(limit, _syncPageSize);
    const QList<QJsonObject> journal = _journals.value(_authorId);
    const QSet<qint64> lost = _lostFromHistory.value(_authorId);
    QJsonArray list;
    qint64 seq = from;
    // Lost events are stepped over without using up the limit. With five events, start 2 and limit
    // 2, the list holds 2 and 3 and `seq` stops at 4, so "has_more" is true. It is also true when
    // only lost events remain.
    for (; seq <= lastSeq() && list.size() < limit; ++seq) {
        if (!lost.contains(seq))
            list << frameOf(journal, seq);
    }
    return compactJson(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("sync_result")},
        {QStringLiteral("payload"), QJsonObject{{QStringLiteral("list"), list},
                                                {QStringLiteral("count"), list.size()},
                                                {QStringLiteral("has_more"), seq <= lastSeq()}}},
    });
}
