#include "platform/secrets/file_secret_store.h"

#include "platform/log/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

const QString fileSecretTag = QStringLiteral("Secrets");
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

FileSecretStore::FileSecretStore(QString path) : _path(std::move(path)) {}

QString FileSecretStore::backendName() const
{
    return QStringLiteral("file");
}

QCoro::Task<std::optional<QString>> FileSecretStore::read(QString key)
{
    const QJsonObject secrets = load();
    if (!secrets.value(key).isString())
        co_return std::nullopt;
    co_return secrets.value(key).toString();
}

QCoro::Task<> FileSecretStore::write(QString key, QString value)
{
    QJsonObject secrets = load();
    secrets.insert(key, value);
    save(secrets);
    co_return;
}

QCoro::Task<> FileSecretStore::remove(QString key)
{
    QJsonObject secrets = load();
    if (secrets.contains(key)) {
        secrets.remove(key);
        save(secrets);
    }
    co_return;
}

// A file that exists but cannot be opened is a failure (its secrets may still
// be good); one that opens but is not a JSON object holds nothing usable and
// counts as empty, so that the next write replaces it.
QJsonObject FileSecretStore::load() const
{
    QFile file(_path);
    if (!file.exists())
        return {};
    restrictToOwner();
    if (!file.open(QIODevice::ReadOnly))
        throw SecretStoreError(QStringLiteral("cannot read the secrets file: ") + file.errorString());
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        logLine(fileSecretTag, QStringLiteral("secrets file is damaged; treating it as empty"));
        return {};
    }
    return document.object();
}

// The permissions are narrowed before the secrets are written into the
// temporary file, so no moment exists at which others could read them.
void FileSecretStore::save(const QJsonObject &secrets) const
{
    if (!QDir().mkpath(QFileInfo(_path).absolutePath()))
        throw SecretStoreError(QStringLiteral("cannot create the secrets folder"));
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly))
        throw SecretStoreError(QStringLiteral("cannot write the secrets file: ") + file.errorString());
    file.write(QJsonDocument(secrets).toJson(QJsonDocument::Compact));
    if (!file.commit())
        throw SecretStoreError(QStringLiteral("cannot write the secrets file: ") + file.errorString());
}

void FileSecretStore::restrictToOwner() const
{
    if (QFile::permissions(_path) & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) {
        if (!QFile::setPermissions(_path, kOwnerOnly))
            throw SecretStoreError(QStringLiteral("cannot restrict the secrets file to its owner"));
        logLine(fileSecretTag, QStringLiteral("secrets file was readable by others; restricted to its owner"));
    }
}
