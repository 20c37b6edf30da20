/*
 * Makes the first sessionBus() call on a worker thread, held in a function static: whichever
 * caller comes first starts it, and later ones share its future.
 */
#include "platform/system/session_bus.h"

#include <QDBusConnection>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

namespace {

const QFuture<void> &reaching()
{
    static const QFuture<void> future = QtConcurrent::run([] { (void)QDBusConnection::sessionBus(); });
    return future;
}

} // namespace

void SessionBus::startReaching()
{
    (void)reaching();
}

QCoro::Task<> SessionBus::reached()
{
    QFuture<void> waiting = reaching();
    co_await waiting;
}
