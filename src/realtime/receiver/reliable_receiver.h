#pragma once

#include "platform/async/alive_guard.h"
#include "platform/log/logger.h"
#include "realtime/protocol/protocol_frame.h"
#include "realtime/receiver/seq_counter_writer.h"

#include <QJsonObject>
#include <QList>

#include <functional>
#include <set>

#include <qcorotask.h>

namespace realtime {

class AppDatabase;

// Delivers each of the server's numbered "message" frames once, at once, in
// whatever order they come, and keeps in the database the number below
// which every frame has arrived, so that it survives restarts and the next
// sync asks from there. A live frame ahead of that number reveals a gap: it
// is delivered all the same and `onGap` asks for the missing ones. A missing
// number that a sync result passes over is not on the server; the counter
// moves past it, and should that frame still come late it is delivered. At
// most `maxHeldAhead` frames wait above a gap: past that the oldest gap is
// given up, as is one the server cannot fill.
class ReliableReceiver {
public:
    using Deliver = std::function<void(const QJsonObject &payload, qint64 seq)>;

    // Keeps the numbers of at most this many frames skipped as missing.
    static constexpr std::size_t maxSkippedRemembered = 1000;
    static constexpr std::size_t maxHeldAhead = 1000;

    ReliableReceiver(AppDatabase &database, Deliver onDeliver);
    // Stores the counter through `writeCounter` rather than straight into the database.
    ReliableReceiver(AppDatabase &database, Deliver onDeliver, SeqCounterWriter::Write writeCounter);
    ReliableReceiver(const ReliableReceiver &) = delete;
    ReliableReceiver &operator=(const ReliableReceiver &) = delete;

    // Reads the stored counter; the counter never moves back while the receiver runs.
    QCoro::Task<> loadState();
    // One live frame that carries a sequence number.
    void onMessage(const ProtocolFrame &frame);
    // The frames of a sync result, in any order: every frame from the
    // requested number up to the highest one it holds.
    void onSyncMessages(QList<ProtocolFrame> frames);

    // Every frame up to this number has arrived (or is known not to exist).
    qint64 lastReceivedSeq() const { return _lastReceivedSeq; }
    // No counter was stored for the account and no frame has come since: the
    // server's journal so far is history its lists already show.
    bool startsAfresh() const { return !_counterKnown; }
    // Passes over the frames up to `seq` without delivering them.
    void startAt(qint64 seq);
    // Frames above the counter arrived while some below them did not.
    bool hasGap() const { return !_ahead.empty(); }
    // The frames missing below the lowest one held ahead are not on the
    // server: the counter moves past them, and a late one is still delivered.
    void skipGap();

    // A live frame came ahead of a missing one: the missing ones should be asked for.
    std::function<void()> onGap;

private:
    enum class Arrival { duplicate, next, ahead, late };
    Arrival classify(qint64 seq) const;
    // Whether the frame was new; false also when the receiver went away inside the callback.
    bool accept(const ProtocolFrame &frame, qint64 seq, Arrival arrival);
    void _deliver(const ProtocolFrame &frame, qint64 seq);
    // Moves the counter over `seq` and every frame already delivered right above it.
    void advanceTo(qint64 seq);
    // The numbers up to `covered` that never came are not on the server.
    // Answers how many were skipped.
    int skipMissingUpTo(qint64 covered);
    void holdAhead(qint64 seq);

    AppDatabase &_database;
    Deliver _onDeliver;
    SeqCounterWriter _counter;
    Logger _log{QStringLiteral("ReliableReceiver")};
    qint64 _lastReceivedSeq = 0;
    bool _counterKnown = false;
    std::set<qint64> _ahead;   // delivered, above the counter
    std::set<qint64> _skipped; // at or below the counter, never delivered
    AliveGuard _alive;
};

} // namespace realtime
