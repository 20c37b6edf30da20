#pragma once

#include "support/fake_backend/fake_websocket_hub.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>

// The chat side of the fake real-time server, installed as the hub's frame
// handler: acknowledges every "send_message" (a repeated client message id
// gets its first message id again, as the real server deduplicates), numbers
// the events it pushes and answers "sync" from the events it has numbered.
class RealtimeRoutes {
public:
    explicit RealtimeRoutes(FakeWebSocketHub &hub);
    ~RealtimeRoutes();
    RealtimeRoutes(const RealtimeRoutes &) = delete;
    RealtimeRoutes &operator=(const RealtimeRoutes &) = delete;

    // Off: sends are recorded and never answered.
    void setAcknowledgesSends(bool acknowledges) { _acknowledgesSends = acknowledges; }
    void setAnswersSync(bool answers) { _answersSync = answers; }
    // Told of every send accepted for the first time, after its message id is
    // given and before its acknowledgement goes out (it may push events).
    using Accepted = std::function<void(const QJsonObject &payload, qint64 messageId)>;
    void setOnAccepted(Accepted accepted) { _onAccepted = std::move(accepted); }

    // Numbers the event, keeps it for later syncs and sends it as a "message" frame.
    qint64 push(const QJsonObject &payload);
    // Numbers and keeps the event without sending it: only a sync will carry it.
    qint64 record(const QJsonObject &payload);
    QJsonObject messageFrame(qint64 seq) const;
    qint64 lastSeq() const { return _events.size(); }

    // Client message ids in the order they were first received.
    const QStringList &acceptedClientMsgIds() const { return _acceptedOrder; }
    int sendFramesReceived() const { return _sendFrames; }

private:
    QStringList answer(const QString &frame);
    QString ackFor(const QJsonObject &payload);
    QString syncResult(const QJsonObject &payload) const;

    FakeWebSocketHub &_hub;
    bool _acknowledgesSends = true;
    bool _answersSync = true;
    Accepted _onAccepted;
    QList<QJsonObject> _events; // event n has seq n + 1
    QHash<QString, qint64> _messageIds;
    QStringList _acceptedOrder;
    int _sendFrames = 0;
};
