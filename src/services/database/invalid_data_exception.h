#pragma once

#include <QStringList>

#include <stdexcept>

// A typed write refused before any SQL was sent, naming every refused field.
class InvalidDataException : public std::runtime_error {
public:
    InvalidDataException(const QString &table, QStringList refusals);

    // One entry per refused field: "senderId: required" or "senderId: NULL not allowed".
    const QStringList &refusals() const { return _refusals; }

private:
    QStringList _refusals;
};
