#include "realtime/receiver/reliable_receiver.h"

#include "realtime/database/app_database.h"

#include <algorithm>

namespace realtime {

ReliableReceiver::ReliableReceiver(AppDatabase &database, Deliver onDeliver)
    : _database(database), _onDeliver(std::move(onDeliver)), _counter(database)
{
}

ReliableReceiver::ReliableReceiver(AppDatabase &database, Deliver onDeliver, SeqCounterWriter::Write writeCounter)
    : _database(database), _onDeliver(std::move(onDeliver)), _counter(std::move(writeCounter))
{
}

QCoro::Task<> ReliableReceiver::loadState()
{
    const AliveGuard::Token alive = _alive.token();
    const qint64 stored = co_await _database.getLastReceivedSeq();
    if (!alive)
        co_return;
    // A frame delivered while the read was out has already moved the counter on.
    _lastReceivedSeq = std::max(_lastReceivedSeq, stored);
    _log.info(QStringLiteral("Loaded lastReceivedSeq = %1").arg(_lastReceivedSeq));
}

void ReliableReceiver::onMessage(const ProtocolFrame &frame)
{
    if (!frame.seq()) {
        _log.warning(QStringLiteral("Received message without seq"));
        return;
    }
    const qint64 seq = *frame.seq();
    const qint64 last = _lastReceivedSeq;
    _log.fine(QStringLiteral("Received message seq=%1").arg(seq));
    if (seq <= last) {
        _log.fine(QStringLiteral("Duplicate message seq=%1 (last=%2), dropped").arg(seq).arg(last));
        return;
    }
    if (seq > last + 1) {
        // The skipped numbers are not asked for: a live frame ahead of the
        // counter is shown at once rather than held back.
        _log.warning(QStringLiteral("Out of order: expected %1, got %2, jumping").arg(last + 1).arg(seq));
        _lastReceivedSeq = seq - 1;
        _counter.store(_lastReceivedSeq);
    }
    if (_deliver(frame, seq))
        _drainPending();
}

void ReliableReceiver::onSyncMessages(QList<ProtocolFrame> frames)
{
    if (frames.isEmpty())
        return;
    _log.info(QStringLiteral("Processing %1 sync messages").arg(frames.size()));
    _pending.clear();
    std::stable_sort(frames.begin(), frames.end(), [](const ProtocolFrame &a, const ProtocolFrame &b) {
        return a.seq().value_or(0) < b.seq().value_or(0);
    });
    const AliveGuard::Token alive = _alive.token();
    for (const ProtocolFrame &frame : std::as_const(frames)) {
        if (!frame.seq() || *frame.seq() <= _lastReceivedSeq)
            continue;
        const qint64 seq = *frame.seq();
        if (seq == _lastReceivedSeq + 1) {
            if (!_deliver(frame, seq))
                return;
            _drainPending();
            if (!alive)
                return;
        } else {
            _pending.insert_or_assign(seq, frame);
        }
    }
    _drainPending();
}

void ReliableReceiver::dispose()
{
    _pending.clear();
}

QList<qint64> ReliableReceiver::bufferedSeqs() const
{
    QList<qint64> seqs;
    for (const auto &entry : _pending)
        seqs << entry.first;
    return seqs;
}

bool ReliableReceiver::_deliver(const ProtocolFrame &frame, qint64 seq)
{
    _lastReceivedSeq = seq;
    _counter.store(seq);
    if (!frame.payload() || !_onDeliver)
        return true;
    const AliveGuard::Token alive = _alive.token();
    _onDeliver(*frame.payload(), seq);
    return bool(alive);
}

void ReliableReceiver::_drainPending()
{
    const AliveGuard::Token alive = _alive.token();
    while (alive) {
        const auto next = _pending.find(_lastReceivedSeq + 1);
        if (next == _pending.end())
            return;
        const ProtocolFrame frame = next->second;
        const qint64 seq = next->first;
        _pending.erase(next);
        _log.fine(QStringLiteral("Delivering buffered message seq=%1").arg(seq));
        _deliver(frame, seq);
    }
}

} // namespace realtime
