#include "platform/system/single_instance.h"

#include "platform/log/log.h"
#include "platform/system/local_socket_server.h"

#include <QDeadlineTimer>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

// How long the owner has to answer a later start that reached it.
constexpr auto answerLimit = 5s;
// How long a later start waits for an owner that does not listen: one starting
// listens at once, one ending lets go of the folder once its services have closed.
constexpr auto listenerLimit = 5s;
constexpr auto retryPause = 50ms;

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

LocalSocketServer::Delivery offer(const QString &folder, const QStringList &arguments)
{
    return LocalSocketServer::send(socketPath(folder), encode(arguments), answerLimit);
}

} // namespace

SingleInstance::SingleInstance(const QString &folder) : _lock(lockPath(folder)) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Start SingleInstance::start(const QString &folder, const QStringList &arguments)
{
    const QDeadlineTimer listenerDue(listenerLimit);
    for (;;) {
        if (std::unique_ptr<SingleInstance> owner = claim(folder))
            return {std::move(owner), false};
        switch (offer(folder, arguments)) {
        case LocalSocketServer::Delivery::answered:
            return {nullptr, true};
        case LocalSocketServer::Delivery::unanswered:
            return {};
        case LocalSocketServer::Delivery::nobodyListens:
        case LocalSocketServer::Delivery::dropped:
            break;
        }
        if (listenerDue.hasExpired())
            return {};
        std::this_thread::sleep_for(retryPause);
    }
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString &folder)
{
    std::unique_ptr<SingleInstance> instance(new SingleInstance(folder));
    switch (instance->_lock.state()) {
    case ExclusiveFileLock::State::heldByAnother:
        return nullptr;
    case ExclusiveFileLock::State::unavailable:
        // Folders the account cannot lock leave nobody to hand over to: this process runs.
        return instance;
    case ExclusiveFileLock::State::held:
        break;
    }
    // Replaces the socket a crashed owner left.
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
    return offer(folder, arguments) == LocalSocketServer::Delivery::answered;
}

void SingleInstance::stopListening()
{
    _server.reset();
}
