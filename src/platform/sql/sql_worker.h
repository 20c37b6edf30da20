#pragma once

#include "platform/sql/sql_connection.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

// Lives on a database's own thread and owns its connection. Jobs arrive as
// queued calls and so run one at a time in the order they were posted; each
// hands back a completion that is posted to the mailbox on the caller's thread.
class SqlWorker : public QObject {
public:
    using OpenStep = std::function<void(SqlConnection &)>;
    // Given the open connection, or null and the reason there is none,
    // returns what the caller's thread must run to deliver the outcome.
    using Job = std::function<std::function<void()>(SqlConnection *connection, std::exception_ptr failure)>;

    SqlWorker(QString path, OpenStep onOpen, QObject *mailbox);

    void run(const Job &job);
    // Closes the connection, delivers `done` and ends the thread's loop.
    void shutdown(std::function<void()> done);

private:
    // Opens the file and runs the open step once. A failure is kept and
    // given to every later job: the opening is never tried again.
    void openOnce();

    QString _path;
    OpenStep _onOpen;
    QObject *_mailbox;
    bool _openAttempted = false;
    std::optional<SqlConnection> _connection;
    std::exception_ptr _openFailure;
};
