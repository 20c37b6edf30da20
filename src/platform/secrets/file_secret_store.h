#pragma once

#include "platform/secrets/secret_store.h"

#include <QJsonObject>

// Secrets in a JSON file that only its owner may read or write (mode 0600),
// for machines without a keyring service.
class FileSecretStore final : public SecretStore {
public:
    explicit FileSecretStore(QString path);

    const QString &path() const { return _path; }

    QString backendName() const override;
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QJsonObject load() const;
    void save(const QJsonObject &secrets) const;
    void restrictToOwner() const;

    QString _path;
};
