/*
 * Sends queued message ids one at a time through the callback it was given. A single drain
 * coroutine takes the first id, starts its send and waits on an attempt that either the send's
 * answer or confirmed() completes, whichever comes first. An unanswered attempt ends the drain and
 * arms a timer for the next try. Since enqueue, resume and the timer each check for a running
 * drain, two never run side by side.
 */
#include "providers/community_chat/community_chat_outgoing.h"

#include <QPointer>

#include <algorithm>

CommunityChatOutgoing::CommunityChatOutgoing(Send send, Clock &clock, QObject *parent)
    : QObject(parent), _send(std::move(send)), _clock(clock)
{
}

void CommunityChatOutgoing::enqueue(const QString &clientMsgId)
{
    if (_stopped || clientMsgId.isEmpty() || holds(clientMsgId))
        return;
    _line.append(clientMsgId);
    // A line waiting on an unanswered send stays waiting: order comes first.
    if (!_draining && !_retry.isActive())
        startDraining();
}

void CommunityChatOutgoing::confirmed(const QString &clientMsgId)
{
    if (!holds(clientMsgId))
        return;
    if (_current && _current->clientMsgId == clientMsgId) {
        // The id leaves before the outcome completes, because the drain takes the first id in line
        // when it wakes and would send this one again.
        leave(clientMsgId);
        _current->outcome.complete(Outcome::settled);
    } else if (_retry.isActive() && _line.first() == clientMsgId) {
        leave(clientMsgId);
        _retry.cancel();
        startDraining();
    } else {
        // Other ids go without touching the wait or the timer, which belong to the first in line.
        _line.removeOne(clientMsgId);
    }
}

void CommunityChatOutgoing::resume()
{
    if (_stopped || _draining || _line.isEmpty())
        return;
    _retry.cancel();
    _wait = firstWait;
    startDraining();
}

void CommunityChatOutgoing::stop()
{
    _stopped = true;
    _retry.cancel();
}

void CommunityChatOutgoing::startDraining()
{
    startDetached(drain(), QStringLiteral("[CommunityChat] outgoing"));
}

QCoro::Task<> CommunityChatOutgoing::drain()
{
    QPointer<CommunityChatOutgoing> self(this);
    _draining = true;
    while (!_stopped && !_line.isEmpty()) {
        const Attempt attempt{_line.first(), Pending<Outcome>()};
        _current = attempt;
        startDetached(send(attempt), QStringLiteral("[CommunityChat] send"));
        const Outcome outcome = co_await attempt.outcome.wait();
        if (!self)
            co_return;
        _current.reset();
        // Confirmed after its send went unanswered: nothing to wait for.
        if (outcome == Outcome::unanswered && holds(attempt.clientMsgId)) {
            _draining = false;
            waitAndRetry();
            co_return;
        }
    }
    _draining = false;
}

// The attempt is this coroutine's own copy, so its outcome can be completed even after the queue
// is destroyed. An answer that comes after the confirmation leaves the line and the wait alone.
QCoro::Task<> CommunityChatOutgoing::send(Attempt attempt)
{
    QPointer<CommunityChatOutgoing> self(this);
    auto sending = _send(attempt.clientMsgId);
    const Outcome outcome = co_await std::move(sending);
    // At once, not when the line turns: a refused row offers its retry now.
    if (self && outcome == Outcome::settled && !attempt.outcome.isCompleted())
        leave(attempt.clientMsgId);
    attempt.outcome.complete(outcome); // ignored when its confirmation came first
}

void CommunityChatOutgoing::leave(const QString &clientMsgId)
{
    _line.removeOne(clientMsgId);
    _wait = firstWait;
}

void CommunityChatOutgoing::waitAndRetry()
{
    if (_stopped)
        return;
    _retry = _clock.singleShot(_wait, this, [this] {
        if (!_stopped && !_draining)
            startDraining();
    });
    // Unanswered tries wait 2, 4, 8, 16 and then 30 seconds, since 32 is capped; leave() goes back
    // to 2.
    _wait = std::min(_wait * 2, longestWait);
}
