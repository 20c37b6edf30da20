#pragma once

#include <QString>

#include <stdexcept>

// A failure reported by SQLite (or refused by this layer before reaching it),
// with SQLite's result code so that callers can tell, e.g., a constraint
// violation from a closed database.
class SqlException : public std::runtime_error {
public:
    SqlException(int code, const QString &message);

    int code() const { return _code; }
    QString message() const { return _message; }

private:
    int _code;
    QString _message;
};
