#pragma once

#include "realtime/models/send_failure.h"

#include <QMetaType>
#include <QString>

// Turns a failure code into the text the chat screens show. The server's own
// wording never reaches the user: it may echo what was sent or leak internals.
QString safeChatFailureMessage(const QString &code, const QString &message);

// The code of a send given up after its retries (the channel's or the queue's).
inline const QString channelGaveUpCode = QStringLiteral("MAX_RETRIES_EXCEEDED");

// How every failed chat send reaches the chat screens.
struct ChatSendFailure {
    QString clientMsgId;
    QString code;
    QString message; // always one of safeChatFailureMessage's texts
    bool retryable = false;

    bool operator==(const ChatSendFailure &) const = default;

    static ChatSendFailure fromReliable(const realtime::SendFailure &failure);
};

Q_DECLARE_METATYPE(ChatSendFailure)
