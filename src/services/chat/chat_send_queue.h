#pragma once

#include "models/message.h"
#include "platform/async/clock.h"
#include "services/chat/chat_message_channel.h"
#include "services/chat/chat_send_failure.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

#include <qcorotask.h>

// Sends the chat messages of one conversation strictly one after another:
// hands the message in flight to the real-time service and waits until its
// acknowledgement or failure settles it before handing off the next. Failed
// hand-offs, and refusals the server marks retryable, are retried after 2, 4
// and 8 seconds under the message's own client message id (a message that
// has one when enqueued keeps it, so the server stores it once); the queue pauses while the
// channel is down and resumes 2 seconds after a reconnect, once the channel's
// own sync has run. Outcomes go back to the owner through onAck and onFailed.
class ChatSendQueue : public QObject {
    Q_OBJECT

public:
    using PersistMessage = std::function<QCoro::Task<>(Message)>;

    static constexpr int maxAttempts = 3;
    static constexpr std::chrono::milliseconds handOffLimit{15'000};
    static constexpr std::chrono::milliseconds ackWatchdog{15'000};
    static constexpr std::chrono::milliseconds resumeDelay{2'000};

    // The queue of a running client: the run's WebSocket service and data layer.
    explicit ChatSendQueue(qint64 conversationId);
    // Without a store, the process-wide data layer's.
    ChatSendQueue(qint64 conversationId, ChatMessageChannel &service, PersistMessage persist = {},
                  Clock &clock = Clock::system(), QObject *parent = nullptr);

    // A message already waiting or in flight is not taken twice.
    void enqueue(Message message);
    int pendingCount() const;
    // Whether the message (by local id or client message id) is waiting or in flight.
    bool holds(const Message &message) const;

    // The user deleted the message: it leaves the queue, and a send already
    // handed off is withdrawn from the channel. True when the queue held it.
    bool cancel(const Message &message);

    // Each answers whether the queue took the event; otherwise its owner applies it.
    bool handleProtocolAck(const QString &clientMsgId, qint64 serverMessageId);
    bool handleAck(const Message &echo);
    bool handleSendFailure(const ChatSendFailure &failure);

    void dispose();

    const qint64 conversationId;
    // Who is signed in now: a message of anyone else is held, never handed
    // off (its session has ended; its account's next one resends it). Unset,
    // no message is held.
    std::function<std::optional<qint64>()> signedInUserId;
    // Withdraws an unacknowledged send from the channel's outbox by its client message id.
    std::function<QCoro::Task<>(QString clientMsgId)> withdraw;
    // (local message id, the message's new state) while it succeeds.
    std::function<void(qint64 localId, const Message &message)> onAck;
    std::function<void(qint64 localId, const ChatSendFailure &failure)> onFailed;

private:
    struct SendEntry {
        Message message;
        int attempts = 0;
        qint64 localId() const { return message.id; }
    };
    enum class Outcome { next, stop };

    void _drain();
    QCoro::Task<> _processNext(quint64 run);
    bool runIsCurrent(quint64 run) const;
    bool senderIsSignedIn(const Message &message) const;
    QCoro::Task<Outcome> handOffCurrent(quint64 run);
    QCoro::Task<> _retryOrFail();
    void retryCurrentLater();
    void pause(const QString &line);
    void _completeCurrent(const Message &message);
    void _failCurrent(const ChatSendFailure &failure);
    void _failedMessage(Message &message, const ChatSendFailure &failure);
    void persistDetached(const Message &message);
    void withdrawDetached(const QString &clientMsgId);
    void _startAckTimer();
    void stopAckTimer();
    void onConnectionChanged(bool connected);
    static bool matchesEcho(const Message &message, const Message &echo);

    ChatMessageChannel &_service;
    PersistMessage _persist;
    Clock &_clock;
    std::deque<SendEntry> _queue;
    std::optional<SendEntry> _current;
    TimerHandle _ackTimer;
    TimerHandle _resumeTimer;
    TimerHandle _retryTimer;
    bool _draining = false;
    bool _disposed = false;
    // Each processing run has its number; a run that finds a newer one current
    // (the message it worked on was settled meanwhile) ends without a trace.
    quint64 _run = 0;
    QHash<QString, qint64> _earlyAcks;
    QHash<QString, ChatSendFailure> _earlyFailures;
    QSet<QString> _failedClientMsgIds;
    // Cancelled sends: a hand-off of one that returns after its cancellation is withdrawn again.
    QSet<QString> _cancelledClientMsgIds;
};
