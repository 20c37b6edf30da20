/*
 * Delivers numbered frames to the application, drops repeats and keeps the counter below which
 * nothing is awaited any more. classify compares a number with the counter, with _ahead (numbers
 * delivered above a gap) and with _skipped (numbers given up below it). Live and synced frames
 * both pass through accept; live ones report a gap, while a sync result closes it by skipping what
 * it lacks. The application's callback may destroy the receiver, so an alive token is checked
 * before members are used again.
 */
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
    // The receiver can be destroyed during the database read, so nothing of it may be touched
    // until the token is checked.
    const AliveGuard::Token alive = _alive.token();
    const std::optional<qint64> stored = co_await _database.storedLastReceivedSeq();
    if (!alive)
        co_return;
    // A frame delivered while the read was out has already moved the counter on.
    _lastReceivedSeq = std::max(_lastReceivedSeq, stored.value_or(0));
    _counterKnown = _counterKnown || stored.has_value();
    _log.info(QStringLiteral("Loaded lastReceivedSeq = %1").arg(_lastReceivedSeq));
}

ReliableReceiver::Arrival ReliableReceiver::classify(qint64 seq) const
{
    // With the counter at 5, 8 in _ahead and 4 in _skipped: 4 is late, 3 and 8 are duplicates, 6
    // is next and 7 is ahead.
    if (seq <= _lastReceivedSeq)
        return _skipped.contains(seq) ? Arrival::late : Arrival::duplicate;
    if (_ahead.contains(seq))
        return Arrival::duplicate;
    return seq == _lastReceivedSeq + 1 ? Arrival::next : Arrival::ahead;
}

void ReliableReceiver::onMessage(const ProtocolFrame &frame)
{
    if (!frame.seq()) {
        _log.warning(QStringLiteral("Received message without seq"));
        return;
    }
    const qint64 seq = *frame.seq();
    _log.fine(QStringLiteral("Received message seq=%1").arg(seq));
    const Arrival arrival = classify(seq);
    if (arrival == Arrival::ahead)
        _log.warning(QStringLiteral("Out of order: expected %1, got %2, asking for the missing ones")
                         .arg(_lastReceivedSeq + 1)
                         .arg(seq));
    const AliveGuard::Token alive = _alive.token();
    // The gap is reported after delivery, and only if the callback left the receiver alive. A
    // frame ahead is not held back until the gap closes.
    if (accept(frame, seq, arrival) && alive && arrival == Arrival::ahead && onGap)
        onGap();
}

void ReliableReceiver::onSyncMessages(QList<ProtocolFrame> frames)
{
    if (frames.isEmpty())
        return;
    _log.info(QStringLiteral("Processing %1 sync messages").arg(frames.size()));
    // Sorting makes each frame meet the counter in order, so a shuffled but complete list opens no
    // gap. Frames without a number sort as 0 and are passed over below.
    std::stable_sort(frames.begin(), frames.end(), [](const ProtocolFrame &a, const ProtocolFrame &b) {
        return a.seq().value_or(0) < b.seq().value_or(0);
    });
    const AliveGuard::Token alive = _alive.token();
    qint64 covered = 0;
    for (const ProtocolFrame &frame : std::as_const(frames)) {
        if (!frame.seq())
            continue;
        covered = std::max(covered, *frame.seq());
        accept(frame, *frame.seq(), classify(*frame.seq()));
        if (!alive)
            return;
    }
    const qint64 from = _lastReceivedSeq + 1;
    // What the result lacks below its highest number is given up. With the counter at 5 and a list
    // of 6 and 8, the loop moves the counter to 6, then 7 is skipped and the counter ends at 8.
    if (const int skipped = skipMissingUpTo(covered); skipped > 0)
        _log.warning(QStringLiteral("Sync result lacks %1 of the frames from seq=%2 to %3, skipped")
                         .arg(skipped)
                         .arg(from)
                         .arg(covered));
}

void ReliableReceiver::startAt(qint64 seq)
{
    _counterKnown = true;
    if (seq <= _lastReceivedSeq)
        return;
    _log.info(QStringLiteral("Starting after seq=%1, the server's journal so far is history").arg(seq));
    // The numbers passed over are not put into _skipped, so a frame from that history is later
    // dropped as a duplicate and not delivered late.
    advanceTo(seq);
}

void ReliableReceiver::skipGap()
{
    if (_ahead.empty())
        return;
    const qint64 from = _lastReceivedSeq + 1;
    const qint64 to = *_ahead.begin();
    // With the counter at 5 and 8 and 9 held, 6 and 7 are marked as skipped and the counter runs
    // on to 9. The bounds for the log are read beforehand because this call changes both.
    skipMissingUpTo(to);
    _log.warning(
        QStringLiteral("Frames from seq=%1 to %2 cannot be had from the server, skipped").arg(from).arg(to - 1));
}

void ReliableReceiver::holdAhead(qint64 seq)
{
    _ahead.insert(seq);
    // Bounds the set when a gap stays open: beyond the limit the lowest gap is given up, which
    // lets the counter absorb the numbers held directly after it.
    if (_ahead.size() <= maxHeldAhead)
        return;
    const qint64 from = _lastReceivedSeq + 1;
    const qint64 to = *_ahead.begin();
    skipMissingUpTo(to);
    _log.warning(QStringLiteral("More than %1 frames wait above seq=%2, frames up to %3 skipped")
                     .arg(maxHeldAhead)
                     .arg(from)
                     .arg(to - 1));
}

bool ReliableReceiver::accept(const ProtocolFrame &frame, qint64 seq, Arrival arrival)
{
    switch (arrival) {
    case Arrival::duplicate:
        _log.fine(QStringLiteral("Duplicate message seq=%1 (last=%2), dropped").arg(seq).arg(_lastReceivedSeq));
        return false;
    case Arrival::late:
        _log.info(QStringLiteral("Late message seq=%1 delivered").arg(seq));
        // Forgetting the number before delivery makes a second copy of this frame a duplicate.
        _skipped.erase(seq);
        break;
    case Arrival::next:
        break;
    case Arrival::ahead:
        holdAhead(seq);
        break;
    }
    const AliveGuard::Token alive = _alive.token();
    // The counter moves first: a frame the application hands back in its callback is a repeat.
    if (arrival == Arrival::next)
        advanceTo(seq);
    _deliver(frame, seq);
    // False here means the callback destroyed the receiver; for duplicates false was returned
    // earlier.
    return bool(alive);
}

void ReliableReceiver::_deliver(const ProtocolFrame &frame, qint64 seq)
{
    // A frame without a payload still moves the counter but never reaches the application.
    if (frame.payload() && _onDeliver)
        _onDeliver(*frame.payload(), seq);
}

void ReliableReceiver::advanceTo(qint64 seq)
{
    _counterKnown = true;
    _lastReceivedSeq = seq;
    // Takes in held numbers that now join up, lowest first. Moving to 6 with 7, 8 and 10 held ends
    // at 8, and 10 stays because 9 is missing.
    while (!_ahead.empty() && *_ahead.begin() <= _lastReceivedSeq + 1) {
        _lastReceivedSeq = std::max(_lastReceivedSeq, *_ahead.begin());
        _ahead.erase(_ahead.begin());
    }
    // Stored once after the loop, so only the final position is handed on.
    _counter.store(_lastReceivedSeq);
}

int ReliableReceiver::skipMissingUpTo(qint64 covered)
{
    if (covered <= _lastReceivedSeq)
        return 0;
    // Starts no lower than the numbers _skipped can remember, which keeps the loop short even for
    // a huge gap.
    const qint64 first = std::max(_lastReceivedSeq + 1, covered - qint64(maxSkippedRemembered));
    int skipped = 0;
    for (qint64 seq = first; seq < covered; ++seq) {
        if (_ahead.contains(seq))
            continue;
        ++skipped;
        _skipped.insert(seq);
        // The lowest number is dropped when the memory is full; a frame with that number then
        // counts as a duplicate.
        if (_skipped.size() > maxSkippedRemembered)
            _skipped.erase(_skipped.begin());
    }
    advanceTo(covered);
    return skipped;
}

} // namespace realtime
