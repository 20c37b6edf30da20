#pragma once

#include <QString>

#include <stdexcept>

// The outcome of a scheduled request whose key was cancelled or cleared.
class RequestCancelledException : public std::runtime_error {
public:
    explicit RequestCancelledException(const QString &key)
        : std::runtime_error(("Request cancelled: " + key).toStdString()), _key(key)
    {
    }

    const QString &key() const { return _key; }

private:
    QString _key;
};
