#pragma once

#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

#include <qcorotask.h>

// The community chat messages of this device on their way to the server, by
// client id, strictly one after another in the order they were sent. A send
// that got no answer (the server unreachable, the connection cut, a server
// fault) stops the line: the message waits, and goes again under its own
// client id when the connection comes back or after a wait that doubles from
// 2 up to 30 seconds, so the server keeps each message once. A message the
// server is known to hold (its event or a page showed it) leaves the line at
// once, and the next one goes without waiting for its send's answer. What a
// send does and whether it was answered is the owner's; the queue keeps only
// the order. UI thread only.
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
    // The server holds the message: it leaves the line, and a line that
    // waited on it (its answer or its next try) goes on at once.
    void confirmed(const QString &clientMsgId);
    // The connection is back: the waiting message goes again at once.
    void resume();
    // Nothing more goes out; what is in line stays with its rows.
    void stop();
    bool holds(const QString &clientMsgId) const { return _line.contains(clientMsgId); }

private:
    // One send of the first message in line, and what the line waits on:
    // its answer, or its confirmation when that comes first.
    struct Attempt {
        QString clientMsgId;
        Pending<Outcome> outcome;
    };

    void startDraining();
    QCoro::Task<> drain();
    QCoro::Task<> send(Attempt attempt);
    // The message is done with: the next one goes without a wait.
    void leave(const QString &clientMsgId);
    void waitAndRetry();

    Send _send;
    Clock &_clock;
    QStringList _line;
    std::optional<Attempt> _current;
    bool _draining = false;
    bool _stopped = false;
    TimerHandle _retry;
    std::chrono::milliseconds _wait = firstWait;
};
