#include "providers/community_chat/community_chat_outgoing.h"

#include "platform/async/task_helpers.h"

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
        startDetached(drain(), QStringLiteral("[CommunityChat] outgoing"));
}

void CommunityChatOutgoing::resume()
{
    if (_stopped || _draining || _line.isEmpty())
        return;
    _retry.cancel();
    _wait = firstWait;
    startDetached(drain(), QStringLiteral("[CommunityChat] outgoing"));
}

void CommunityChatOutgoing::stop()
{
    _stopped = true;
    _retry.cancel();
}

QCoro::Task<> CommunityChatOutgoing::drain()
{
    QPointer<CommunityChatOutgoing> self(this);
    _draining = true;
    while (!_stopped && !_line.isEmpty()) {
        const QString clientMsgId = _line.first();
        auto sending = _send(clientMsgId);
        const Outcome outcome = co_await std::move(sending);
        if (!self)
            co_return;
        if (outcome == Outcome::unanswered) {
            _draining = false;
            waitAndRetry();
            co_return;
        }
        _line.removeOne(clientMsgId);
        _wait = firstWait;
    }
    _draining = false;
}

void CommunityChatOutgoing::waitAndRetry()
{
    if (_stopped)
        return;
    _retry = _clock.singleShot(_wait, this, [this] {
        if (!_stopped && !_draining)
            startDetached(drain(), QStringLiteral("[CommunityChat] outgoing"));
    });
    _wait = std::min(_wait * 2, longestWait);
}
