#pragma once

#include "platform/sql/sql_row.h"
#include "platform/sql/sql_value.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement, finalized when it goes out of scope. Values reach
// SQL only as bound parameters (1-based, in the order of the "?" marks).
class SqlStatement {
public:
    // Prepares exactly one statement; trailing SQL after it is refused.
    SqlStatement(sqlite3 *db, const QString &sql);
    ~SqlStatement();
    SqlStatement(SqlStatement &&other) noexcept;
    SqlStatement &operator=(SqlStatement &&other) noexcept;
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    int parameterCount() const;
    void bindNull(int index);
    void bind(int index, qint64 value);
    void bind(int index, double value);
    void bind(int index, const QString &value);
    void bind(int index, const QByteArray &blob);
    void bind(int index, const SqlValue &value);
    // Binds every parameter; a count that differs from the statement's is
    // refused rather than leaving parameters silently NULL.
    void bindAll(const SqlParams &params);

    // Runs to the next row: true while a row is ready, false when done.
    bool step();
    // Makes the statement runnable again with all parameters cleared.
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    // The result's column names, read once per statement and shared by
    // every row.
    const QStringList &columnNames();
    SqlValue column(int column) const;
    // The current row's values in column order, without their names.
    QList<SqlValue> values() const;
    // The same into `values`, whose storage is reused row after row.
    void readValues(QList<SqlValue> &values) const;
    // The current row with its column names.
    SqlRow row();

    void finalize();
    bool isPrepared() const { return _stmt != nullptr; }

private:
    void check(int rc) const;
    sqlite3_stmt *handle() const;

    sqlite3 *_db = nullptr;
    sqlite3_stmt *_stmt = nullptr;
    QStringList _columnNames;
};
