#pragma once

#include "support/fake_backend/fake_backend.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>

class RealtimeRoutes;

// Faults a developer turns on in a running demo backend while the client runs, over
// "POST /dev/faults" on the backend's own origin, outside the API (query items, several at once,
// "clear" first):
//   lose_answers=S              for S seconds (0: until cleared) what the user sends is stored but
//                               never answered: the channel's acknowledgements and the echoes of
//                               sends are lost, and a community chat send's connection drops
//                               instead of answering
//   drop_pushes=N               the next N events pushed over the channel are lost
//   peer_sends=N&conversation=C the other user of one-to-one conversation C sends N messages
//   expire_sessions=1           every token handed out so far stops working and cannot be
//                               refreshed: the API answers 401, the channel's connections drop
//                               and its "auth" is refused; a new sign-in works
//   clear                       ends every fault
// Every answer, and "GET /dev/faults", tells what is on and how many read marks each conversation
// got over the channel. Nothing is lost until asked.
class DemoFaultSwitch {
public:
    // `sendPaths`: the POST routes whose answers are lost with the channel's (installed before,
    // as is the token refresh).
    DemoFaultSwitch(FakeBackend &backend, RealtimeRoutes &routes, const QStringList &sendPaths);
    ~DemoFaultSwitch();
    DemoFaultSwitch(const DemoFaultSwitch &) = delete;
    DemoFaultSwitch &operator=(const DemoFaultSwitch &) = delete;

private:
    FakeReply control(const RecordedRequest &request);
    QJsonObject state() const;
    QJsonObject readMarks() const;
    bool losesFrame(const QString &frame);
    bool losingAnswers() const { return !_answersLostUntil.hasExpired(); }
    void wrapRoute(const QString &path,
                   const std::function<FakeReply(const RecordedRequest &, const FakeBackend::Handler &)> &wrapper);
    void expireSessions();

    FakeBackend &_backend;
    RealtimeRoutes &_routes;
    QList<QPair<QString, FakeBackend::Handler>> _wrappedRoutes; // POST path, the answer it wraps
    QDeadlineTimer _answersLostUntil;                           // expired: off
    int _pushesToDrop = 0;
    int _peerMessagesSent = 0;
    bool _sessionsExpired = false;
};
