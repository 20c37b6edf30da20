#include "platform/system/single_instance.h"

#include "platform/log/log.h"
#include "platform/system/local_socket_server.h"

#include <QThread>

#include <chrono>

using namespace std::chrono_literals;

namespace {

QString lockPath(const QString &folder)
{
    return folder + QStringLiteral("/instance.lock");
}

QString socketPath(const QString &folder)
{
    return folder + QStringLiteral("/instance.socket");
}

// Arguments never hold a zero byte, so it separates them.
QByteArray encode(const QStringList &arguments)
{
    return arguments.join(QChar(0)).toUtf8();
}

QStringList decode(const QByteArray &message)
{
    return QString::fromUtf8(message).split(QChar(0));
}

} // namespace

SingleInstance::SingleInstance(const QString &folder) : _lock(lockPath(folder))
{
    // Only a lock whose process has ended is stale: a client may run for weeks.
    _lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString &folder)
{
    std::unique_ptr<SingleInstance> instance(new SingleInstance(folder));
    if (!instance->_lock.tryLock(0)) {
        // Folders the account cannot write to leave nobody to hand over to: this process runs.
        if (instance->_lock.error() != QLockFile::LockFailedError)
            return instance;
        return nullptr;
    }
    instance->_server = LocalSocketServer::listen(socketPath(folder));
    if (!instance->_server) {
        logLine(QStringLiteral("Instance"),
                QStringLiteral("later starts cannot reach this one: no socket at ") + socketPath(folder));
        return instance;
    }
    SingleInstance *self = instance.get();
    connect(instance->_server.get(), &LocalSocketServer::received, self,
            [self](const QByteArray &message) { Q_EMIT self->laterStart(decode(message)); });
    return instance;
}

bool SingleInstance::handOver(const QString &folder, const QStringList &arguments)
{
    // The owner listens right after taking the lock; a start in between finds no socket yet.
    for (int attempt = 0; attempt < 40; ++attempt) {
        switch (LocalSocketServer::send(socketPath(folder), encode(arguments), 5s)) {
        case LocalSocketServer::Delivery::answered:
            return true;
        case LocalSocketServer::Delivery::unanswered:
            return false;
        case LocalSocketServer::Delivery::nobodyListens:
            QThread::msleep(50);
        }
    }
    return false;
}
