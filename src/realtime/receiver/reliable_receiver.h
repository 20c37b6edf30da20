#pragma once

#include "platform/async/alive_guard.h"
#include "platform/log/logger.h"
#include "realtime/protocol/protocol_frame.h"
#include "realtime/receiver/seq_counter_writer.h"

#include <QJsonObject>
#include <QList>

#include <functional>
#include <map>

#include <qcorotask.h>

namespace realtime {

class AppDatabase;

// Delivers the server's numbered "message" frames in sequence order, drops
// repeats and keeps the highest delivered number in the database so that it
// survives restarts. Frames of a sync result that lie beyond a gap wait in a
// buffer until the gap is filled.
class ReliableReceiver {
public:
    using Deliver = std::function<void(const QJsonObject &payload, qint64 seq)>;

    ReliableReceiver(AppDatabase &database, Deliver onDeliver);
    // Stores the counter through `writeCounter` rather than straight into the database.
    ReliableReceiver(AppDatabase &database, Deliver onDeliver, SeqCounterWriter::Write writeCounter);
    ReliableReceiver(const ReliableReceiver &) = delete;
    ReliableReceiver &operator=(const ReliableReceiver &) = delete;

    // Reads the stored counter; the counter never moves back while the receiver runs.
    QCoro::Task<> loadState();
    // One live frame that carries a sequence number.
    void onMessage(const ProtocolFrame &frame);
    // The frames of a sync result, in any order.
    void onSyncMessages(QList<ProtocolFrame> frames);
    void dispose();

    qint64 lastReceivedSeq() const { return _lastReceivedSeq; }
    QList<qint64> bufferedSeqs() const;

private:
    // False when the receiver went away inside the application's callback.
    bool _deliver(const ProtocolFrame &frame, qint64 seq);
    void _drainPending();

    AppDatabase &_database;
    Deliver _onDeliver;
    SeqCounterWriter _counter;
    Logger _log{QStringLiteral("ReliableReceiver")};
    qint64 _lastReceivedSeq = 0;
    std::map<qint64, ProtocolFrame> _pending;
    AliveGuard _alive;
};

} // namespace realtime
