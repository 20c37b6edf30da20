/*
 * Reduces the reported connection kinds to one online flag and signals its changes. start() feeds
 * _updateStatus from two sides, the change signal and a single initial check.
 */
#include "services/system/connectivity_service.h"

#include "platform/async/task_helpers.h"
#include "platform/log/log.h"
#include "services/system/system_connectivity_source.h"

#include <QPointer>

namespace {

// The service may be destroyed while the check is pending, so it is tested before the result is
// applied.
QCoro::Task<> applyCurrentConnectivity(QPointer<ConnectivityService> service, ConnectivitySource *source)
{
    const QStringList kinds = co_await source->checkConnectivity();
    if (service)
        service->_updateStatus(kinds);
}

} // namespace

ConnectivityService::ConnectivityService(std::unique_ptr<ConnectivitySource> source, QObject *parent)
    : QObject(parent), _source(std::move(source))
{
}

ConnectivityService &ConnectivityService::instance()
{
    static ConnectivityService *service = new ConnectivityService(std::make_unique<SystemConnectivitySource>());
    return *service;
}

void ConnectivityService::start()
{
    if (_started)
        return;
    _started = true;
    connect(_source.get(), &ConnectivitySource::connectivityChanged, this, &ConnectivityService::_updateStatus);
    _source->listen();
    startDetached(applyCurrentConnectivity(this, _source.get()), QStringLiteral("connectivity check"));
}

void ConnectivityService::_updateStatus(const QStringList &kinds)
{
    // An empty list counts as online.
    const bool online = !kinds.contains(QStringLiteral("none"));
    if (online == _isOnline)
        return;
    // Stored before the signal, so a listener that calls isOnline() already gets the new value.
    _isOnline = online;
    Q_EMIT isOnlineStream(online);
    logLine(QStringLiteral("Connectivity"), online ? QStringLiteral("online") : QStringLiteral("offline"));
}
