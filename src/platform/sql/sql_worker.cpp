/*
 * Opens the connection on the first job, lends it to each job and queues the outcome to the
 * mailbox.
 */
#include "platform/sql/sql_worker.h"

#include "platform/sql/sql_exception.h"

#include <QThread>

#include <sqlite3.h>

SqlWorker::SqlWorker(QString path, OpenStep onOpen, QObject *mailbox)
    : _path(std::move(path)), _onOpen(std::move(onOpen)), _mailbox(mailbox)
{
}

void SqlWorker::openOnce()
{
    if (_openAttempted)
        return;
    _openAttempted = true;
    try {
        _connection.emplace(_path);
        if (_onOpen)
            _onOpen(*_connection);
    } catch (...) {
        _openFailure = std::current_exception();
        // The connection may have opened and only the open step thrown; dropping it makes later
        // jobs get null with the failure.
        _connection.reset();
    }
}

void SqlWorker::run(const Job &job)
{
    openOnce();
    std::function<void()> completion = job(_connection ? &*_connection : nullptr, _openFailure);
    QMetaObject::invokeMethod(_mailbox, std::move(completion), Qt::QueuedConnection);
}

void SqlWorker::shutdown(std::function<void()> done)
{
    // Goes before done is posted, so done never runs ahead of the close.
    _connection.reset();
    QMetaObject::invokeMethod(_mailbox, std::move(done), Qt::QueuedConnection);
    QThread::currentThread()->quit();
}
