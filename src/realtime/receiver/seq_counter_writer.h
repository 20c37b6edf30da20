#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

#include <qcorotask.h>

namespace realtime {

class AppDatabase;

// Keeps the stored "last received" counter up with the receiver without one
// database write per frame. A write takes its number only when it starts on
// the database's worker, so while one is still queued there, every newer
// number rides along with it: at most one write waits, and the newest number
// always lands. Writes stay in their place among the database's other
// statements, so a counter handed over before the tables are emptied never
// reappears after.
class SeqCounterWriter {
public:
    // Gives the number to store; called once, on the thread that runs the write.
    using TakeLatest = std::function<qint64()>;
    // One write of the stored counter that calls `take` when it starts.
    using Write = std::function<QCoro::Task<>(TakeLatest take)>;

    explicit SeqCounterWriter(AppDatabase &database);
    explicit SeqCounterWriter(Write write);

    // Not awaited; a failed write is reported and the next one carries the
    // newest number again.
    void store(qint64 seq);

private:
    struct Shared {
        std::atomic<qint64> latest{0};
        std::atomic<bool> writeWaiting{false};
    };

    static QCoro::Task<> writeOnce(std::shared_ptr<Shared> shared, Write write);

    Write _write;
    // Outlives the receiver: a write still queued keeps it.
    std::shared_ptr<Shared> _shared = std::make_shared<Shared>();
};

} // namespace realtime
