#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

#include <qcorotask.h>

// A backend failed to read, keep or forget a secret.
class SecretStoreError : public std::runtime_error {
public:
    explicit SecretStoreError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// Where values live that must never sit in the clear in the preferences file.
// Every operation may fail with SecretStoreError; a missing key is not a failure.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Short name for log lines ("keychain", "file").
    virtual QString backendName() const = 0;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a key that is not there succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;
};
