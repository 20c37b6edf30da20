/*
 * Stores a chat send as an outbox row, puts it on the connection and watches it with one timer per
 * client message id. An acknowledgement, a refusal or the retry limit settles the row; a timeout
 * before that raises its retry count and sends the same payload again. While the connection is not
 * authenticated, frames are not sent and the rows wait for resendPending. Nearly every step awaits
 * the outbox, during which the sender can be destroyed, so coroutines take an alive token first
 * and test it before touching members again.
 */
#include "realtime/sender/reliable_sender.h"

#include "realtime/connection/connection_manager.h"
#include "realtime/outbox/outbox_manager.h"
#include "realtime/protocol/protocol_codec.h"
#include "realtime/sender/outbox_full_exception.h"

#include <QJsonDocument>
#include <QUuid>

#include <stdexcept>

namespace realtime {

namespace {

// The client that owned the sender went away while a send was being stored.
class SenderGone : public std::runtime_error {
public:
    SenderGone() : std::runtime_error("reliable sender disposed") {}
};

// Text that is not a JSON object gives an empty object rather than an error.
QJsonObject parsePayload(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

ReliableSender::ReliableSender(ConnectionManager &connection, OutboxManager &outbox,
                               std::function<void(const SendFailure &)> onFailure, Clock &clock)
    : _connection(connection), _outbox(outbox), _onFailure(std::move(onFailure)), _clock(clock)
{
}

QCoro::Task<QString> ReliableSender::send(QJsonObject payload, QString clientMsgId)
{
    const AliveGuard::Token alive = _alive.token();
    ++_sendsBeingStored;
    // Lowers the count on every way out, exceptions included. The token is tested because the
    // coroutine can end after the sender, when `counter` would refer to a destroyed member.
    struct Release {
        AliveGuard::Token alive;
        int &counter;
        ~Release()
        {
            if (alive)
                --counter;
        }
    } release{alive, _sendsBeingStored};

    const qint64 pending = co_await _outbox.getPendingCount();
    if (!alive)
        throw SenderGone();
    // This send is already in `_sendsBeingStored`, hence the minus one. With 998 rows pending and
    // three sends under way, 998 + 3 - 1 = 1000 is refused; with two it is 999 and passes.
    if (pending + _sendsBeingStored - 1 >= maxPendingMessages) {
        _log.warning(QStringLiteral("Outbox full, rejected"));
        throw OutboxFullException();
    }
    if (clientMsgId.isEmpty())
        clientMsgId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString payloadText = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    // The row exists before the frame can be acknowledged.
    co_await _outbox.insertPending(clientMsgId, payloadText);
    if (!alive)
        throw SenderGone();
    _sendFrame(clientMsgId, payload);
    // Started even when the frame was not sent for lack of a connection: the timeout then leaves
    // the row pending.
    _startAckTimer(clientMsgId, payloadText);
    co_return clientMsgId;
}

QCoro::Task<bool> ReliableSender::onAck(QString clientMsgId)
{
    // Stopped before the await, so that no timeout resends the message while its row is being
    // settled.
    _forgetTimer(clientMsgId);
    // A copy, since the sender may be gone once the outbox answers; no member is used after that.
    const Logger log = _log;
    if (!co_await _outbox.markPendingAcked(clientMsgId))
        co_return false;
    log.fine(QStringLiteral("Acked: ") + clientMsgId);
    co_return true;
}

QCoro::Task<> ReliableSender::onFailedAck(SendFailure failure)
{
    _forgetTimer(failure.clientMsgId);
    const AliveGuard::Token alive = _alive.token();
    // Not a conditional expression: GCC 12 loses a reference to a co_await result taken inside one.
    bool settled = false;
    if (failure.isFinal())
        settled = co_await _outbox.endRefused(failure.clientMsgId);
    else
        settled = co_await _outbox.markPendingFailed(failure.clientMsgId);
    if (!settled || !alive)
        co_return;
    _log.warning(
        QStringLiteral("Failed ACK settled: %1 status=%2 code=%3")
            .arg(failure.clientMsgId, QString::number(failure.status), failure.code.value_or(QStringLiteral("none"))));
    if (_onFailure)
        _onFailure(failure);
}

QCoro::Task<> ReliableSender::resendPending()
{
    if (!_authenticated())
        co_return;
    const AliveGuard::Token alive = _alive.token();
    co_await _outbox.removeExpiredFailures();
    if (!alive)
        co_return;
    const QList<OutboxItem> items = co_await _outbox.getPendingMessages();
    if (!alive || items.isEmpty())
        co_return;
    _log.info(QStringLiteral("Resending %1 pending messages").arg(items.size()));
    for (const OutboxItem &item : items) {
        // Looked up for each item, not once before the loop: the await below lets other sends
        // start timers meanwhile.
        if (_ackTimers.contains(item.clientMsgId))
            continue;
        if (item.retryCount >= maxRetries) {
            co_await _failAtRetryLimit(item.clientMsgId, QStringLiteral("Max retries exceeded on reconnect"));
            if (!alive)
                co_return;
            continue;
        }
        // The connection can drop during an await in this loop. Resending here leaves the retry
        // count as it is; only a timeout raises it.
        if (_authenticated())
            _sendFrame(item.clientMsgId, parsePayload(item.payload));
        _startAckTimer(item.clientMsgId, item.payload);
    }
}

void ReliableSender::cancelAllTimers()
{
    for (TimerHandle &timer : _ackTimers)
        timer.cancel();
    _ackTimers.clear();
}

int ReliableSender::runningAckTimers() const
{
    return int(
        std::count_if(_ackTimers.begin(), _ackTimers.end(), [](const TimerHandle &timer) { return timer.isActive(); }));
}

SendFailure ReliableSender::_maxRetriesFailure(const QString &clientMsgId, const QString &message)
{
    return SendFailure{clientMsgId, 0, QStringLiteral("MAX_RETRIES_EXCEEDED"), false, message};
}

bool ReliableSender::_authenticated() const
{
    return _connection.state() == ConnectionState::authenticated;
}

void ReliableSender::_sendFrame(const QString &clientMsgId, const QJsonObject &payload)
{
    if (!_authenticated())
        return;
    _connection.sendFrame(ProtocolCodec::instance().sendMessage(clientMsgId, payload));
    _log.fine(QStringLiteral("Sent: ") + clientMsgId);
}

void ReliableSender::_startAckTimer(const QString &clientMsgId, const QString &payloadText)
{
    // Replaces a timer already running for this id, so that one send never has two.
    _forgetTimer(clientMsgId);
    _ackTimers.insert(clientMsgId, _clock.singleShot(ackTimeout, &_context, [this, clientMsgId, payloadText] {
        // The timer has fired: it no longer counts as running.
        _ackTimers.remove(clientMsgId);
        startDetached(_onAckTimeout(clientMsgId, payloadText), QStringLiteral("ReliableSender ack timeout"));
    }));
}

// Takes its strings by value, because the coroutine can outlive the timer callback that started
// it.
QCoro::Task<> ReliableSender::_onAckTimeout(QString clientMsgId, QString payloadText)
{
    if (!_authenticated()) {
        _log.info(QStringLiteral("ACK timeout for ") + clientMsgId
                  + QStringLiteral(" but not connected, will retry on reconnect"));
        co_return;
    }
    const AliveGuard::Token alive = _alive.token();
    const qint64 retries = co_await _outbox.getRetryCount(clientMsgId);
    if (!alive)
        co_return;
    // With a count rising from 0, timeouts one to three each resend, and the fourth finds 3 and
    // fails the send.
    if (retries >= maxRetries) {
        co_await _failAtRetryLimit(clientMsgId, QStringLiteral("Max retries exceeded"));
        co_return;
    }
    // Without a new attempt number the row was not raised, and nothing is resent.
    const std::optional<qint64> attempt = co_await _outbox.incrementPendingRetry(clientMsgId);
    if (!alive || !attempt)
        co_return;
    _log.info(QStringLiteral("Retry %1 (attempt %2)").arg(clientMsgId, QString::number(*attempt)));
    _sendFrame(clientMsgId, parsePayload(payloadText));
    _startAckTimer(clientMsgId, payloadText);
}

QCoro::Task<> ReliableSender::_failAtRetryLimit(QString clientMsgId, QString message)
{
    const AliveGuard::Token alive = _alive.token();
    // Only a row that was still pending is reported, so a send fails once.
    if (!co_await _outbox.markPendingFailed(clientMsgId) || !alive)
        co_return;
    _forgetTimer(clientMsgId);
    _log.warning(QStringLiteral("Max retries exceeded: ") + clientMsgId);
    // Called last, as the callback may lead to the sender's destruction; resendPending tests its
    // token again for the same reason.
    if (_onFailure)
        _onFailure(_maxRetriesFailure(clientMsgId, message));
}

void ReliableSender::_forgetTimer(const QString &clientMsgId)
{
    // Finding no timer is normal: an answer can come after the timer fired or was cancelled.
    const auto found = _ackTimers.find(clientMsgId);
    if (found == _ackTimers.end())
        return;
    found->cancel();
    _ackTimers.erase(found);
}

} // namespace realtime
