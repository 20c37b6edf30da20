#include "platform/secrets/keychain_secret_store.h"

#include "platform/async/task_helpers.h"

#include <QDBusConnection>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qt6keychain/keychain.h>

namespace {

// The first job opens the session bus, and where none answers that means
// starting a bus daemon and waiting for it to fail: the wait happens once, on
// a worker thread, so that no job ever holds up the thread it runs on (the
// UI's). The bus, or its absence, is kept for every later job.
QCoro::Task<> sessionBusReached()
{
    static const QFuture<void> reaching = QtConcurrent::run([] { (void)QDBusConnection::sessionBus(); });
    QFuture<void> waiting = reaching;
    co_await waiting;
}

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
    QCoro::Task<> reaching = sessionBusReached();
    co_await std::move(reaching);
    Pending<void> done;
    QObject::connect(&job, &QKeychain::Job::finished, &job, [done]() mutable { done.complete(); });
    job.start();
    co_await done.wait();
}
