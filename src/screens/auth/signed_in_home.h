#pragma once

#include "platform/async/clock.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

#include <qcorotask.h>

class RealtimeConnection;
class SignInSession;

// Where a sign-in page goes once the session is signed in (a sign-in or a
// registration): the home data of an earlier session is dropped, and the
// home screen replaces every sign-in page only once the real-time channel is
// up. UI thread only.
class SignedInHome {
public:
    static constexpr std::chrono::milliseconds connectionLimit{10000};

    // False when the channel did not come up in time: `page` stays and says so.
    static QCoro::Task<bool> open(QPointer<QWidget> page, SignInSession &session, RealtimeConnection &channel,
                                  Clock &clock);
    // Whether the channel is connected, waiting up to connectionLimit for it.
    static QCoro::Task<bool> _verifyWsConnection(RealtimeConnection &channel, Clock &clock);
};
