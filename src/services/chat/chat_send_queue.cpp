/*
 * Sends one conversation's messages through the channel one at a time, in the order they were
 * queued. _current is the message in flight and _queue holds those waiting; _draining stays set
 * while a run works, a retry waits or an acknowledgement is due. _drain starts a run with a new
 * _run number, and a run that finds its number outdated after a suspension stops. Answers come in
 * through handleProtocolAck, handleAck and handleSendFailure, which settle the message and start
 * the next run. The owner learns the outcome through onAck and onFailed.
 */
#include "services/chat/chat_send_queue.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "realtime/sender/outbox_full_exception.h"
#include "services/cache/data_layer.h"
#include "services/realtime/websocket_service.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

const QString logTag = QStringLiteral("SendQ");
const QString sending = QStringLiteral("sending");
const QString sent = QStringLiteral("sent");
// matchesEcho compares by text only for messages whose id lies above this bound.
constexpr qint64 firstLocalId = 1'000'000'000'000;

Message withServerState(const Message &message, const QString &clientMsgId, std::optional<qint64> serverId,
                        const QString &status)
{
    Message::Changes changes;
    changes.clientMsgId = clientMsgId;
    changes.id = serverId;
    changes.status = status;
    return message.copyWith(changes);
}

Message withStatus(const Message &message, const QString &status)
{
    Message::Changes changes;
    changes.status = status;
    return message.copyWith(changes);
}

} // namespace

ChatSendQueue::ChatSendQueue(qint64 conversationId) : ChatSendQueue(conversationId, WebSocketService::instance()) {}

ChatSendQueue::ChatSendQueue(qint64 conversationId, ChatMessageChannel &service, PersistMessage persist, Clock &clock,
                             QObject *parent)
    : QObject(parent), conversationId(conversationId), _service(service),
      _persist(persist ? std::move(persist)
                       : [](Message message) { return DataLayer::instance().persistMessage(std::move(message)); }),
      _clock(clock)
{
    QObject::connect(&_service, &ChatMessageChannel::connectionStream, this, &ChatSendQueue::onConnectionChanged);
}

// The message in flight counts too, including one already handed off that still waits for its
// acknowledgement.
int ChatSendQueue::pendingCount() const
{
    return static_cast<int>(_queue.size()) + (_current ? 1 : 0);
}

void ChatSendQueue::enqueue(Message message)
{
    if (_disposed || holds(message))
        return;
    // The id is read here because the message is moved into the queue before the log line needs
    // it.
    const qint64 localId = message.id;
    // Sent again under its own id: the server's answer for it counts once more.
    if (message.clientMsgId)
        _failedClientMsgIds.remove(*message.clientMsgId);
    _queue.push_back(SendEntry{std::move(message), 0});
    logLine(logTag, QStringLiteral("enqueue msgId=%1, depth=%2").arg(localId).arg(pendingCount()));
    // While _draining is set nothing is started: the message waits until the current one is
    // settled. A paused queue has it cleared, so a new message also sets the paused ones going
    // again.
    if (!_draining)
        _drain();
}

// Two messages are the same if they share the local id or a client message id. Two absent client
// ids do not count as a match; otherwise any two fresh messages would look alike.
bool ChatSendQueue::holds(const Message &message) const
{
    const auto same = [&message](const SendEntry &entry) {
        return entry.localId() == message.id
               || (message.clientMsgId && entry.message.clientMsgId == message.clientMsgId);
    };
    return (_current && same(*_current)) || std::any_of(_queue.cbegin(), _queue.cend(), same);
}

void ChatSendQueue::_drain()
{
    if (_disposed || _draining)
        return;
    _draining = true;
    // The new number outdates any earlier run that is still suspended, so two runs cannot both
    // work on _current.
    _processNext(++_run);
}

bool ChatSendQueue::runIsCurrent(quint64 run) const
{
    return !_disposed && _run == run;
}

QCoro::Task<> ChatSendQueue::_processNext(quint64 run)
{
    // The queue can be destroyed while this coroutine is suspended, so self is tested before any
    // member is used again.
    QPointer<ChatSendQueue> self(this);
    while (self && runIsCurrent(run)) {
        // A message left in _current by a pause or a retry goes first; a new one is taken only
        // when nothing is in flight. This keeps the sending order.
        if (!_current) {
            if (_queue.empty()) {
                _draining = false;
                logLine(logTag, QStringLiteral("queue empty, done"));
                co_return;
            }
            _current = std::move(_queue.front());
            _queue.pop_front();
        }
        if (!_service.isConnected()) {
            // The extra 1 stands for _current, which has already left _queue.
            pause(QStringLiteral("WS disconnected, pause (%1 pending)").arg(_queue.size() + 1));
            co_return;
        }
        if (!senderIsSignedIn(_current->message)) {
            pause(QStringLiteral("msgId=%1 held: its sender is not signed in").arg(_current->localId()));
            co_return;
        }
        if (co_await handOffCurrent(run) == Outcome::stop)
            co_return;
    }
}

bool ChatSendQueue::senderIsSignedIn(const Message &message) const
{
    // Without a signedInUserId function the check is off and every message may go.
    return !signedInUserId || signedInUserId() == message.senderId;
}

// One hand-off of the message in flight and what follows it. `stop` ends the
// run: it paused, it waits for the acknowledgement, or it was superseded.
QCoro::Task<ChatSendQueue::Outcome> ChatSendQueue::handOffCurrent(quint64 run)
{
    QPointer<ChatSendQueue> self(this);
    const qint64 localId = _current->localId();
    logLine(logTag,
            QStringLiteral("→ send msgId=%1 retry=%2/%3").arg(localId).arg(_current->attempts).arg(maxAttempts));

    // The outcome is noted in locals and handled after the try block, because C++ does not allow
    // co_await inside a catch handler.
    QString clientMsgId;
    std::optional<QString> error;
    bool outboxFull = false;
    try {
        const Message &message = _current->message;
        // A message that already has a client message id is handed off under it again, so a retry
        // keeps the identity of the first attempt. The time limit keeps a hand-off that does not
        // return from blocking the queue.
        QCoro::Task<QString> handOff = withTimeout(
            _service.sendMessage(conversationId, message.content.value_or(QString()), message.mediaUrl,
                                 messageTypeName(message.messageType), message.quoteMessageId, message.quotePreview,
                                 message.relatedId, message.clientMsgId.value_or(QString())),
            handOffLimit, QStringLiteral("send hand-off"), _clock);
        clientMsgId = co_await std::move(handOff);
    } catch (const realtime::OutboxFullException &) {
        outboxFull = true;
    } catch (...) {
        error = currentExceptionText();
    }
    if (self && _cancelledClientMsgIds.contains(clientMsgId))
        withdrawDetached(clientMsgId); // stored by the channel after its cancellation
    // A cancellation, an answer or disposal during the wait may have emptied _current or put
    // another message there, so this check must come before _current is used.
    if (!self || !runIsCurrent(run))
        co_return Outcome::stop;
    if (outboxFull) {
        // Waiting would leave the message "sending" until the channel drains, which may be never.
        logLine(logTag, QStringLiteral("outbox full, msgId=%1 FAILED").arg(localId));
        const QString code = QStringLiteral("OUTBOX_FULL");
        _failCurrent(ChatSendFailure{QString(), code, safeChatFailureMessage(code, QString()), true});
        co_return Outcome::stop;
    }
    if (error) {
        logLine(logTag, QStringLiteral("send error msgId=%1: %2").arg(localId).arg(*error));
        stopAckTimer();
        // This waits out the back-off, or reports the failure after the last attempt. The loop in
        // _processNext then checks the run and the connection again before it sends anything.
        co_await _retryOrFail();
        co_return Outcome::next;
    }

    // An empty id means the channel did not take the message. It stays in _current for the next
    // run, and no attempt is counted.
    if (clientMsgId.isEmpty()) {
        pause(QStringLiteral("send skipped because WS not ready, pause msgId=%1").arg(localId));
        co_return Outcome::stop;
    }

    // The id is set before the next suspension so that an answer arriving while the message is
    // being stored matches _current. Answers that came before the id was known are in _earlyAcks
    // or _earlyFailures.
    _current->message.clientMsgId = clientMsgId;
    // A copy is kept because _current may be gone once _persist returns.
    const Message handedOff = _current->message;
    // The message is in the channel's outbox now: a failing local store must
    // not make the queue hand it off a second time.
    try {
        co_await _persist(handedOff);
    } catch (...) {
        logLine(logTag, QStringLiteral("persist failed msgId=%1 (non-fatal)").arg(localId));
    }
    if (!self || !runIsCurrent(run))
        co_return Outcome::stop;
    if (onAck)
        onAck(localId, withServerState(handedOff, clientMsgId, std::nullopt, sending));

    // Early answers are looked up after onAck has reported "sending", so the owner sees the states
    // in order. If both kinds are buffered, the failure wins and the acknowledgement is discarded.
    if (_earlyFailures.contains(clientMsgId)) {
        const ChatSendFailure failure = _earlyFailures.take(clientMsgId);
        _earlyAcks.remove(clientMsgId);
        logLine(logTag,
                QStringLiteral("consuming early failure clientMsgId=%1 code=%2").arg(clientMsgId, failure.code));
        _failCurrent(failure);
        co_return Outcome::stop;
    }
    if (_earlyAcks.contains(clientMsgId)) {
        const qint64 serverId = _earlyAcks.take(clientMsgId);
        logLine(logTag,
                QStringLiteral("consuming early ACK clientMsgId=%1 → serverId=%2").arg(clientMsgId).arg(serverId));
        _completeCurrent(withServerState(handedOff, clientMsgId, serverId, sent));
        co_return Outcome::stop;
    }
    _startAckTimer();
    // _draining stays set on purpose: the run ends, but enqueue and a reconnection must not start
    // another until an answer settles this message.
    co_return Outcome::stop;
}

QCoro::Task<> ChatSendQueue::_retryOrFail()
{
    QPointer<ChatSendQueue> self(this);
    if (_disposed || !_current)
        co_return;
    const qint64 localId = _current->localId();
    if (!_service.isConnected()) {
        logLine(logTag, QStringLiteral("retry paused because WS disconnected msgId=%1").arg(localId));
        _draining = false;
        co_return;
    }
    // attempts counts retries and not hand-offs, so a message is handed off once and then up to
    // maxAttempts more times.
    if (_current->attempts >= maxAttempts) {
        logLine(logTag, QStringLiteral("msgId=%1 FAILED").arg(localId));
        const ChatSendFailure failure{_current->message.clientMsgId.value_or(QString()), channelGaveUpCode,
                                      QStringLiteral("发送失败：已达最大重试次数"), true};
        SendEntry failed = std::move(*_current);
        // _current is emptied before the store is awaited, so a late answer cannot settle the
        // message a second time. _draining stays set, since the calling loop goes on with the next
        // message.
        _current.reset();
        _failedMessage(failed.message, failure);
        try {
            co_await _persist(failed.message);
        } catch (...) {
            // The failure is reported all the same.
        }
        if (self && onFailed)
            onFailed(failed.localId(), failure);
        co_return;
    }
    const int before = _current->attempts++;
    // The delay doubles with each retry: attempts 0, 1 and 2 give 2, 4 and 8 seconds.
    const auto delay = std::chrono::milliseconds(2000 * (1 << before));
    logLine(logTag, QStringLiteral("retry msgId=%1 in %2s").arg(localId).arg(delay.count() / 1000));
    co_await _clock.sleep(delay);
}

// A refusal the server calls temporary: the message in flight is handed off
// again, under the same client message id, after the hand-off back-off.
void ChatSendQueue::retryCurrentLater()
{
    stopAckTimer();
    ++_run; // a run still inside the hand-off ends there
    // Keeping _draining set during the delay stops enqueue and a reconnection from sending ahead
    // of time. The timer clears it just before _drain, which would otherwise return at once.
    _draining = true;
    const int before = _current->attempts++;
    const auto delay = std::chrono::milliseconds(2000 * (1 << before));
    logLine(logTag, QStringLiteral("retry msgId=%1 in %2s").arg(_current->localId()).arg(delay.count() / 1000));
    _retryTimer.cancel();
    _retryTimer = _clock.singleShot(delay, this, [this] {
        _draining = false;
        _drain();
    });
}

// Nothing is dropped: _current and _queue stay as they are, and with _draining cleared a
// reconnection or the next enqueue can resume.
void ChatSendQueue::pause(const QString &line)
{
    logLine(logTag, line);
    _draining = false;
}

void ChatSendQueue::_failedMessage(Message &message, const ChatSendFailure &failure)
{
    if (!failure.clientMsgId.isEmpty()) {
        // A give-up without an answer may have been stored all the same: its
        // late acknowledgement goes to the owner, which shows it sent.
        if (failure.code != channelGaveUpCode)
            _failedClientMsgIds.insert(failure.clientMsgId);
        message.clientMsgId = failure.clientMsgId;
    }
    message.status = QStringLiteral("failed");
    message.failureCode = failure.code;
    message.failureMessage = failure.message;
    message.retryable = failure.retryable;
}

void ChatSendQueue::persistDetached(const Message &message)
{
    // The store function and the message are passed as parameters and so copied into the
    // coroutine, which can then finish even after the queue is gone.
    [](PersistMessage persist, Message stored) -> QCoro::Task<> {
        try {
            co_await persist(std::move(stored));
        } catch (...) {
            // Marking as failed must not fail on the store.
        }
    }(_persist, message);
}

void ChatSendQueue::withdrawDetached(const QString &clientMsgId)
{
    if (!withdraw)
        return;
    startDetached(withdraw(clientMsgId), QStringLiteral("[SendQ] withdraw"));
}

bool ChatSendQueue::cancel(const Message &message)
{
    if (!holds(message))
        return false;
    const auto same = [&message](const SendEntry &entry) {
        return entry.localId() == message.id
               || (message.clientMsgId && entry.message.clientMsgId == message.clientMsgId);
    };
    std::optional<QString> clientMsgId = message.clientMsgId;
    if (_current && same(*_current)) {
        // The id in _current is preferred because it may have been assigned after the caller took
        // its copy of the message.
        clientMsgId = _current->message.clientMsgId ? _current->message.clientMsgId : clientMsgId;
        stopAckTimer();
        _retryTimer.cancel();
        ++_run; // a hand-off still out ends without a trace
        _current.reset();
        _draining = false;
    } else {
        // holds() has already found a match and it is not _current, so find_if cannot return the
        // end here.
        _queue.erase(std::find_if(_queue.begin(), _queue.end(), same));
    }
    logLine(logTag, QStringLiteral("cancel msgId=%1, depth=%2").arg(message.id).arg(pendingCount()));
    if (clientMsgId && !clientMsgId->isEmpty()) {
        // The id is remembered so that handOffCurrent can withdraw once more if the channel stores
        // the message after this first withdrawal.
        _cancelledClientMsgIds.insert(*clientMsgId);
        withdrawDetached(*clientMsgId);
    }
    // After cancelling the message in flight this starts the next one; after removing a waiting
    // one it does nothing if a run is still active.
    _drain();
    return true;
}

void ChatSendQueue::_completeCurrent(const Message &message)
{
    stopAckTimer();
    _retryTimer.cancel();
    const qint64 localId = _current->localId();
    // The state is cleared before onAck is called, so the owner may enqueue from inside the
    // callback and start a run. The _drain at the end then finds _draining set and returns.
    _current.reset();
    _draining = false;
    if (onAck)
        onAck(localId, withStatus(message, sent));
    _drain();
}

void ChatSendQueue::_failCurrent(const ChatSendFailure &failure)
{
    stopAckTimer();
    _retryTimer.cancel();
    SendEntry failed = std::move(*_current);
    _current.reset();
    _failedMessage(failed.message, failure);
    // The failed state is stored without waiting, so a slow store holds up neither the report to
    // the owner nor the next message.
    persistDetached(failed.message);
    _draining = false;
    if (onFailed)
        onFailed(failed.localId(), failure);
    _drain();
}

void ChatSendQueue::_startAckTimer()
{
    const qint64 localId = _current->localId();
    _ackTimer.cancel();
    // This timer only writes a log line; it neither resends nor fails the message. The queue goes
    // on waiting for the channel's answer.
    _ackTimer = _clock.singleShot(ackWatchdog, this, [localId] {
        logLine(logTag, QStringLiteral("still waiting for ReliableSender ACK msgId=%1").arg(localId));
    });
}

void ChatSendQueue::stopAckTimer()
{
    _ackTimer.cancel();
}

void ChatSendQueue::onConnectionChanged(bool connected)
{
    // With _draining set, a run, a retry or an acknowledgement is already pending and will carry
    // the queue on, so no resume is scheduled.
    if (_disposed || !connected || _draining || pendingCount() == 0)
        return;
    logLine(logTag, QStringLiteral("WS reconnected, wait 2s for sync then drain %1 pending").arg(pendingCount()));
    _resumeTimer.cancel();
    _resumeTimer = _clock.singleShot(resumeDelay, this, [this] {
        // The conditions are tested again because an enqueue during the delay may have started a
        // run or disposal may have ended the queue.
        if (!_disposed && !_draining && pendingCount() > 0)
            _drain();
    });
}

// Returns true when the acknowledgement needs no further handling by the caller, which includes
// one that is swallowed or just buffered.
bool ChatSendQueue::handleProtocolAck(const QString &clientMsgId, qint64 serverMessageId)
{
    if (_failedClientMsgIds.contains(clientMsgId))
        return true;
    if (_current && _current->message.clientMsgId == clientMsgId) {
        logLine(logTag, QStringLiteral("protocol ACK current msgId=%1 → serverId=%2")
                            .arg(_current->localId())
                            .arg(serverMessageId));
        _completeCurrent(withServerState(_current->message, clientMsgId, serverMessageId, sent));
        return true;
    }
    // A message queued again under its old id can be acknowledged before its turn. Removing it
    // here prevents a second send.
    for (auto it = _queue.begin(); it != _queue.end(); ++it) {
        if (it->message.clientMsgId != clientMsgId)
            continue;
        const SendEntry entry = *it;
        _queue.erase(it);
        logLine(
            logTag,
            QStringLiteral("protocol ACK waiting msgId=%1 → serverId=%2").arg(entry.localId()).arg(serverMessageId));
        if (onAck)
            onAck(entry.localId(), withServerState(entry.message, clientMsgId, serverMessageId, sent));
        return true;
    }
    // While the message in flight has no client id, an unknown acknowledgement may be its own,
    // arriving before sendMessage has returned the id. It is kept for handOffCurrent to look up.
    if (_current && !_current->message.clientMsgId) {
        logLine(logTag,
                QStringLiteral("early ACK buffered clientMsgId=%1 messageId=%2").arg(clientMsgId).arg(serverMessageId));
        _earlyAcks.insert(clientMsgId, serverMessageId);
        return true;
    }
    return false;
}

// The ids are compared first, and either one is enough. The comparison by sender and text is the
// last resort for messages that carry a local id.
bool ChatSendQueue::matchesEcho(const Message &message, const Message &echo)
{
    if (message.clientMsgId && message.clientMsgId == echo.clientMsgId)
        return true;
    if (message.requestId && message.requestId == echo.requestId)
        return true;
    // Text alone matches only an echo without ids: the same words typed on
    // another device must not settle a message that never left this one.
    if (echo.hasClientIdentity())
        return false;
    return message.id > firstLocalId && message.senderId == echo.senderId && message.content == echo.content;
}

bool ChatSendQueue::handleAck(const Message &echo)
{
    if (_current && matchesEcho(_current->message, echo)) {
        logLine(logTag, QStringLiteral("ACK current msgId=%1 → serverId=%2").arg(_current->localId()).arg(echo.id));
        // The echo replaces the local message in the report to the owner, while the local id tells
        // which entry it settles.
        _completeCurrent(echo);
        return true;
    }
    for (auto it = _queue.begin(); it != _queue.end(); ++it) {
        if (!matchesEcho(it->message, echo))
            continue;
        const qint64 localId = it->localId();
        _queue.erase(it);
        logLine(logTag, QStringLiteral("ACK waiting msgId=%1 → serverId=%2").arg(localId).arg(echo.id));
        if (onAck)
            onAck(localId, withStatus(echo, sent));
        return true;
    }
    return false;
}

bool ChatSendQueue::handleSendFailure(const ChatSendFailure &failure)
{
    if (_current && _current->message.clientMsgId == failure.clientMsgId) {
        logLine(logTag,
                QStringLiteral("failed ACK for current msgId=%1 code=%2").arg(_current->localId()).arg(failure.code));
        // The channel's own resends are spent when it gives up; only the server's temporary refusals go again.
        if (failure.retryable && failure.code != channelGaveUpCode && _current->attempts < maxAttempts)
            retryCurrentLater();
        else
            _failCurrent(failure);
        return true;
    }
    for (auto it = _queue.begin(); it != _queue.end(); ++it) {
        if (it->message.clientMsgId != failure.clientMsgId)
            continue;
        SendEntry entry = *it;
        _queue.erase(it);
        logLine(logTag,
                QStringLiteral("failed ACK for waiting msgId=%1 code=%2").arg(entry.localId()).arg(failure.code));
        _failedMessage(entry.message, failure);
        persistDetached(entry.message);
        if (onFailed)
            onFailed(entry.localId(), failure);
        _drain();
        return true;
    }
    // As with early acknowledgements, the failure may belong to the message whose id is not known
    // yet, so it is held until the hand-off returns.
    if (_current && !_current->message.clientMsgId) {
        logLine(logTag, QStringLiteral("early failure buffered clientMsgId=%1").arg(failure.clientMsgId));
        _earlyFailures.insert(failure.clientMsgId, failure);
        return true;
    }
    return false;
}

void ChatSendQueue::dispose()
{
    // Setting this flag outdates a suspended run, since runIsCurrent tests it. Waiting messages
    // are dropped without a call to onFailed. _cancelledClientMsgIds is kept, so a hand-off still
    // out can be withdrawn when it returns.
    _disposed = true;
    stopAckTimer();
    _resumeTimer.cancel();
    _retryTimer.cancel();
    _queue.clear();
    _earlyAcks.clear();
    _earlyFailures.clear();
    _failedClientMsgIds.clear();
    _current.reset();
    _draining = false;
}
