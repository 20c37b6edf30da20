#pragma once

#include "platform/async/task_helpers.h"
#include "platform/secrets/secret_store.h"

#include <QMap>

// An in-memory secret store whose failures and silences a test decides.
class ScriptedSecretStore final : public SecretStore {
public:
    QMap<QString, QString> secrets;
    bool failReads = false;
    bool failWrites = false;
    bool silent = false; // reads wait for the gate, then find nothing
    Pending<void> gate;
    int writes = 0;

    QString backendName() const override { return QStringLiteral("scripted"); }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (silent) {
            auto waitFor = gate; // the store may be gone when the gate opens
            co_await waitFor.wait();
            co_return std::nullopt;
        }
        if (failReads)
            throw SecretStoreError(QStringLiteral("no keyring service"));
        if (!secrets.contains(key))
            co_return std::nullopt;
        co_return secrets.value(key);
    }

    QCoro::Task<> write(QString key, QString value) override
    {
        ++writes;
        if (failWrites)
            throw SecretStoreError(QStringLiteral("access denied"));
        secrets.insert(key, value);
        co_return;
    }

    QCoro::Task<> remove(QString key) override
    {
        if (failWrites)
            throw SecretStoreError(QStringLiteral("access denied"));
        secrets.remove(key);
        co_return;
    }
};
