#pragma once

#include "platform/async/task_helpers.h"
#include "platform/sql/sql_connection.h"
#include "platform/sql/sql_exception.h"
#include "platform/sql/sql_transaction.h"
#include "platform/sql/sql_worker.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcorotask.h>

// A database reached from one thread (normally the UI thread) whose every
// statement runs on its own worker thread, one at a time, in the order the
// calls were made. The file is opened, and the optional open step (schema
// creation, migrations) run, when the first job arrives; if that fails, the
// job and every later one fail with the same error. Results and errors come
// back on the calling thread through the returned tasks; an error is the
// exception the job threw, rethrown in the awaiting coroutine.
class SqlBackgroundConnection : public QObject {
public:
    using OpenStep = SqlWorker::OpenStep;

    explicit SqlBackgroundConnection(QString path, OpenStep onOpen = {}, QObject *parent = nullptr);
    // Lets the work already queued finish (its awaiting tasks still get their
    // results), then closes the file.
    ~SqlBackgroundConnection() override;

    QString path() const { return _path; }
    bool isStarted() const { return _worker != nullptr; }
    bool isClosed() const { return _closeRequested; }

    // Runs fn(connection) on the worker; the task yields what fn returns.
    template<typename F, typename R = std::invoke_result_t<F &, SqlConnection &>>
    QCoro::Task<R> run(F fn)
    {
        Pending<R> pending;
        submit([fn = std::move(fn), pending](SqlConnection *connection,
                                             std::exception_ptr failure) mutable -> std::function<void()> {
            if (!failure) {
                try {
                    if constexpr (std::is_void_v<R>) {
                        fn(*connection);
                        return [pending]() mutable { pending.complete(); };
                    } else {
                        return [pending, value = fn(*connection)]() mutable { pending.complete(std::move(value)); };
                    }
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            return [pending, failure]() mutable { pending.fail(failure); };
        });
        return pending.wait();
    }

    // Runs fn(connection) inside one transaction: stored whole or not at all.
    template<typename F, typename R = std::invoke_result_t<F &, SqlConnection &>>
    QCoro::Task<R> runInTransaction(F fn)
    {
        return run(
            [fn = std::move(fn)](SqlConnection &connection) mutable -> R { return inTransaction(connection, fn); });
    }

    // One statement with bound parameters; yields the number of rows changed.
    QCoro::Task<qint64> execute(QString sql, SqlParams params = {});
    // One statement with bound parameters; yields the new row's id.
    QCoro::Task<qint64> insert(QString sql, SqlParams params = {});
    QCoro::Task<QList<SqlRow>> select(QString sql, SqlParams params = {});
    QCoro::Task<std::optional<SqlRow>> selectOne(QString sql, SqlParams params = {});

    // Refuses new work at once, lets the queued work finish, then closes the
    // file and ends the thread. A connection that never ran a job starts no
    // thread and touches no file. Closing twice is harmless.
    QCoro::Task<> close();
    // The same without an event loop: waits here for the queued work and ends
    // the thread. The outcomes are settled; their waiters resume when the
    // loop next turns.
    void closeNow();

private:
    void submit(SqlWorker::Job job);
    void startWorker();
    void requestShutdown();

    QString _path;
    OpenStep _onOpen;
    QThread _thread;
    std::unique_ptr<SqlWorker> _worker;
    bool _closeRequested = false;
    Pending<void> _closed;
};
