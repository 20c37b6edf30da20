#include "realtime/receiver/seq_counter_writer.h"

#include "platform/async/task_helpers.h"
#include "realtime/database/app_database.h"

#include <exception>

namespace realtime {

SeqCounterWriter::SeqCounterWriter(AppDatabase &database)
    : SeqCounterWriter([&database](TakeLatest take) { return database.updateLastReceivedSeqFrom(std::move(take)); })
{
}

SeqCounterWriter::SeqCounterWriter(Write write) : _write(std::move(write)) {}

void SeqCounterWriter::store(qint64 seq)
{
    if (seq > _shared->latest.load())
        _shared->latest.store(seq);
    if (_shared->writeWaiting.exchange(true))
        return;
    startDetached(writeOnce(_shared, _write), QStringLiteral("ReliableReceiver counter update"));
}

QCoro::Task<> SeqCounterWriter::writeOnce(std::shared_ptr<Shared> shared, Write write)
{
    // The flag is cleared before the number is read, so a number stored after
    // the read always finds no write waiting and starts its own.
    auto taken = std::make_shared<std::atomic<bool>>(false);
    TakeLatest take = [shared, taken] {
        taken->store(true);
        shared->writeWaiting.store(false);
        return shared->latest.load();
    };
    std::exception_ptr failure;
    try {
        QCoro::Task<> task = write(std::move(take));
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    // A write that failed before it started (the file would not open) took
    // nothing; without this no later number would ever start a write.
    if (!taken->load())
        shared->writeWaiting.store(false);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace realtime
