/*
 * Takes a page whose session has just signed in to home. It renews the home data, waits for the
 * real-time channel, and then either clears the navigation stack down to home or leaves the page
 * in place with a notice.
 */
#include "screens/auth/signed_in_home.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/ui/navigation/navigator.h"
#include "routes/app_routes.h"
#include "screens/auth/realtime_connection.h"
#include "screens/auth/sign_in_notice.h"
#include "screens/auth/sign_in_session.h"

QCoro::Task<bool> SignedInHome::open(QPointer<QWidget> page, SignInSession &session, RealtimeConnection &channel,
                                     Clock &clock)
{
    session.renewHomeData();
    const bool connected = co_await _verifyWsConnection(channel, clock);
    // The page may be destroyed during the wait; the QPointer is then null, and neither the notice
    // nor the navigation may use it.
    if (!page)
        co_return false;
    if (!connected) {
        showSignInNotice(page, SignInNotice::refused, QStringLiteral("连接服务器失败，请重试"));
        co_return false;
    }
    // Nothing of the signed-out pages stays beneath home.
    if (Navigator *navigator = Navigator::of(page))
        navigator->pushNamedAndRemoveUntil(AppRoutes::home, {});
    co_return true;
}

QCoro::Task<bool> SignedInHome::_verifyWsConnection(RealtimeConnection &channel, Clock &clock)
{
    try {
        if (channel.isConnected())
            co_return true;
        co_await channel.connectChannel();
        if (channel.isConnected())
            co_return true;

        // Settled by a connected signal or by the time limit, since connectChannel() can finish
        // before the channel is up.
        Pending<bool> outcome;
        const QMetaObject::Connection changes =
            QObject::connect(&channel, &RealtimeConnection::connectionChanged, &channel, [outcome](bool up) mutable {
                // A report of "down" does not end the wait: a connection made later, within the
                // limit, still counts.
                if (up)
                    outcome.complete(true);
            });
        TimerHandle limit =
            clock.singleShot(connectionLimit, nullptr, [outcome]() mutable { outcome.complete(false); });
        const bool connected = co_await outcome.wait();
        QObject::disconnect(changes);
        limit.cancel();
        co_return connected;
    } catch (...) {
        // A connect attempt that throws counts as no connection, so open() shows its usual notice.
        logLine(QStringLiteral("Login"), QStringLiteral("_verifyWsConnection error: ") + currentExceptionText());
        co_return false;
    }
}
