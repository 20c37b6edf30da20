#pragma once

#include <QString>

#include <optional>

namespace realtime {

// A send that will not be delivered: refused by the server, or given up by the client.
struct SendFailure {
    QString clientMsgId;
    qint64 status = 0; // 0 when the client itself gave up
    std::optional<QString> code;
    bool retryable = false;
    QString message;

    bool operator==(const SendFailure &) const = default;

    // The reason text is left out: it may quote what the user wrote.
    QString toString() const;
    // Refused for good: the conversation is not there or not the user's to
    // write in. Sending it again cannot succeed, whatever the answer says.
    bool isFinal() const;
};

size_t qHash(const SendFailure &failure, size_t seed = 0);

} // namespace realtime
