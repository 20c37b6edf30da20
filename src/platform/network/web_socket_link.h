#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

class Clock;

// One WebSocket as the real-time channel uses it, made by the network module. It belongs to the Qt object it
// was made for (which deletes it), or, once retired, to itself.
class WebSocketLink {
public:
    // What the socket reports; every handler is optional.
    struct Handlers {
        std::function<void()> connected;
        std::function<void(const QString &text)> textReceived;
        std::function<void()> binaryReceived;
        // A transport failure, by the name of the socket error ("ConnectionRefusedError").
        std::function<void(const QString &errorName)> failed;
        // The server's close frame arrived.
        std::function<void()> closeFrameReceived;
        // The socket is down; the name of the last socket error, if any.
        std::function<void(const QString &errorName)> disconnected;
    };

    virtual ~WebSocketLink() = default;

    virtual void open(const QUrl &url, Handlers handlers) = 0;
    virtual void sendText(const QString &text) = 0;
    // The code and reason of the close frame (application codes 4000-4999 included).
    virtual int closeCode() const = 0;
    virtual QString closeReason() const = 0;
    // Ends the socket politely: the closing handshake runs and the link deletes itself once the socket is down,
    // or aborts it after `grace` on `clock`. The handlers keep hearing it until then.
    virtual void retire(Clock &clock, std::chrono::milliseconds grace) = 0;
};
