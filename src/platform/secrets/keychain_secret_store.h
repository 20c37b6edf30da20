#pragma once

#include "platform/secrets/secret_store.h"

#include <memory>

namespace QKeychain {
class Job;
}

// Secrets in the operating system's credential store, one entry per key
// under the given service name. Keep instances in a shared_ptr: a running
// job keeps its store alive until the credential service answers.
class KeychainSecretStore final : public SecretStore, public std::enable_shared_from_this<KeychainSecretStore> {
public:
    explicit KeychainSecretStore(QString service);

    QString backendName() const override;
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    // Starts the job and completes when the credential service has answered.
    static QCoro::Task<> finish(QKeychain::Job &job);

    QString _service;
};
