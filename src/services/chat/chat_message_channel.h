#pragma once

#include <QObject>
#include <QString>

#include <optional>

#include <qcorotask.h>

// What a chat send queue needs of the real-time service: whether it is
// connected, a reliable send, and the connection changes.
class ChatMessageChannel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isConnected() const = 0;
    // The client message id under which the send was queued (`clientMsgId`
    // when the message already has one), or the empty text when the message
    // was not handed over. Throws
    // realtime::OutboxFullException when the channel holds as many unsent
    // messages as it takes.
    virtual QCoro::Task<QString> sendMessage(qint64 conversationId, QString content, std::optional<QString> mediaUrl,
                                             QString messageType, std::optional<qint64> quoteMessageId,
                                             std::optional<QString> quotePreview, std::optional<qint64> relatedId,
                                             QString clientMsgId) = 0;

Q_SIGNALS:
    // Changes only: true once per authentication, false once per loss.
    void connectionStream(bool connected);
};
