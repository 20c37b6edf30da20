#include "platform/sql/sql_transaction.h"

SqlTransaction::SqlTransaction(SqlConnection &connection) : _connection(connection)
{
    _connection.execute(QStringLiteral("BEGIN"));
}

SqlTransaction::~SqlTransaction()
{
    if (!_active)
        return;
    try {
        rollback();
    } catch (...) {
        // Nothing left to undo: SQLite may already have rolled back on its own.
    }
}

void SqlTransaction::commit()
{
    // A failed COMMIT leaves the transaction open; the destructor then rolls it back.
    _connection.execute(QStringLiteral("COMMIT"));
    _active = false;
}

void SqlTransaction::rollback()
{
    _active = false;
    // After some errors (a full disk, an interrupt) SQLite has already ended
    // the transaction; a second ROLLBACK would only fail.
    if (_connection.isOpen() && _connection.inTransaction())
        _connection.execute(QStringLiteral("ROLLBACK"));
}
