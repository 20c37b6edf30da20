#include "platform/secrets/keychain_secret_store.h"

#include "platform/async/task_helpers.h"
#include "platform/system/session_bus.h"

#include <qt6keychain/keychain.h>

namespace {

SecretStoreError jobError(const QKeychain::Job &job)
{
    return SecretStoreError(QStringLiteral("keychain error %1: %2").arg(int(job.error())).arg(job.errorString()));
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : _service(std::move(service)) {}

QString KeychainSecretStore::backendName() const
{
    return QStringLiteral("keychain");
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    auto self = shared_from_this();
    QKeychain::ReadPasswordJob job(_service);
    job.setAutoDelete(false);
    job.setKey(key);
    co_await finish(job);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw jobError(job);
    co_return job.textData();
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value)
{
    auto self = shared_from_this();
    QKeychain::WritePasswordJob job(_service);
    job.setAutoDelete(false);
    job.setKey(key);
    job.setTextData(value);
    co_await finish(job);
    if (job.error() != QKeychain::NoError)
        throw jobError(job);
}

QCoro::Task<> KeychainSecretStore::remove(QString key)
{
    auto self = shared_from_this();
    QKeychain::DeletePasswordJob job(_service);
    job.setAutoDelete(false);
    job.setKey(key);
    co_await finish(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throw jobError(job);
}

// Some backends report "finished" from inside start(), so the listener is
// connected before the job starts rather than when it is awaited.
QCoro::Task<> KeychainSecretStore::finish(QKeychain::Job &job)
{
    // The job's backend opens the session bus: the wait for it never holds up the thread the job runs on (the UI's).
    QCoro::Task<> reaching = SessionBus::reached();
    co_await std::move(reaching);
    Pending<void> done;
    QObject::connect(&job, &QKeychain::Job::finished, &job, [done]() mutable { done.complete(); });
    job.start();
    co_await done.wait();
}
