/*
 * Runs SQL jobs on a worker thread and brings their outcomes back to the awaiting tasks. The first
 * job starts the thread; later ones join the worker's event queue behind it. Shutdown travels
 * through the same queue, so it comes after the jobs already posted, while a job submitted after
 * the request fails at once.
 */
#include "platform/sql/sql_background_connection.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <sqlite3.h>

SqlBackgroundConnection::SqlBackgroundConnection(QString path, OpenStep onOpen, QObject *parent)
    : QObject(parent), _path(std::move(path)), _onOpen(std::move(onOpen))
{
}

SqlBackgroundConnection::~SqlBackgroundConnection()
{
    closeNow();
}

void SqlBackgroundConnection::closeNow()
{
    requestShutdown();
    if (_worker) {
        _thread.wait();
        // Deliver the outcomes the worker posted before it stopped, so that
        // no awaiting task is left waiting for this object.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

void SqlBackgroundConnection::startWorker()
{
    _worker = std::make_unique<SqlWorker>(_path, _onOpen, this);
    _worker->moveToThread(&_thread);
    _thread.setObjectName(QStringLiteral("sql:") + QFileInfo(_path).fileName());
    _thread.start();
}

void SqlBackgroundConnection::submit(SqlWorker::Job job)
{
    if (_closeRequested) {
        // The job is called here with no connection and the error; what it returns delivers the
        // outcome, so that is called at once too and the caller is not left waiting.
        const auto closed = std::make_exception_ptr(SqlException(SQLITE_MISUSE, QStringLiteral("database is closed")));
        job(nullptr, closed)();
        return;
    }
    if (!_worker)
        startWorker();
    SqlWorker *worker = _worker.get();
    QMetaObject::invokeMethod(
        worker, [worker, job = std::move(job)] { worker->run(job); }, Qt::QueuedConnection);
}

void SqlBackgroundConnection::requestShutdown()
{
    if (_closeRequested)
        return;
    _closeRequested = true;
    // No job was ever queued, so there is no thread to stop and close() can complete immediately.
    if (!_worker) {
        _closed.complete();
        return;
    }
    SqlWorker *worker = _worker.get();
    auto done = [this] {
        // Makes close() complete after the thread has ended; this must run off that thread, since
        // a QThread cannot wait for itself.
        _thread.wait();
        _closed.complete();
    };
    QMetaObject::invokeMethod(
        worker, [worker, done] { worker->shutdown(done); }, Qt::QueuedConnection);
}

QCoro::Task<> SqlBackgroundConnection::close()
{
    requestShutdown();
    return _closed.wait();
}

QCoro::Task<qint64> SqlBackgroundConnection::execute(QString sql, SqlParams params)
{
    return run([sql = std::move(sql), params = std::move(params)](SqlConnection &c) { return c.execute(sql, params); });
}

QCoro::Task<qint64> SqlBackgroundConnection::insert(QString sql, SqlParams params)
{
    // Both calls share one job, so no other job's insert can come between them and change the row
    // id.
    return run([sql = std::move(sql), params = std::move(params)](SqlConnection &c) {
        c.execute(sql, params);
        return c.lastInsertRowId();
    });
}

QCoro::Task<QList<SqlRow>> SqlBackgroundConnection::select(QString sql, SqlParams params)
{
    return run([sql = std::move(sql), params = std::move(params)](SqlConnection &c) { return c.select(sql, params); });
}

QCoro::Task<std::optional<SqlRow>> SqlBackgroundConnection::selectOne(QString sql, SqlParams params)
{
    return run(
        [sql = std::move(sql), params = std::move(params)](SqlConnection &c) { return c.selectOne(sql, params); });
}
