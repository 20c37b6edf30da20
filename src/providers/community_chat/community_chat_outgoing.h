#pragma once

#include "platform/async/clock.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

#include <qcorotask.h>

// The community chat messages of this device on their way to the server, by
// client id, strictly one after another in the order they were sent. A send
// that got no answer (the server unreachable, the connection cut, a server
// fault) stops the line: the message waits, and goes again under its own
// client id when the connection comes back or after a wait that doubles from
// 2 up to 30 seconds, so the server keeps each message once. What a send does
// and whether it was answered is the owner's; the queue keeps only the order.
// UI thread only.
class CommunityChatOutgoing : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        settled,    // stored, refused, or no longer waiting: the next one goes
        unanswered, // nothing came back: the line waits
    };
    using Send = std::function<QCoro::Task<Outcome>(QString clientMsgId)>;

    static constexpr std::chrono::milliseconds firstWait{2'000};
    static constexpr std::chrono::milliseconds longestWait{30'000};

    CommunityChatOutgoing(Send send, Clock &clock, QObject *parent = nullptr);

    // A client id already in line is not taken twice.
    void enqueue(const QString &clientMsgId);
    // The connection is back: the waiting message goes again at once.
    void resume();
    // Nothing more goes out; what is in line stays with its rows.
    void stop();
    bool holds(const QString &clientMsgId) const { return _line.contains(clientMsgId); }

private:
    QCoro::Task<> drain();
    void waitAndRetry();

    Send _send;
    Clock &_clock;
    QStringList _line;
    bool _draining = false;
    bool _stopped = false;
    TimerHandle _retry;
    std::chrono::milliseconds _wait = firstWait;
};
