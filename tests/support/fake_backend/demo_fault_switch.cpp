/*
 * Lets a tester break the running backend on demand through a control path: answers to sends get
 * lost, pushes vanish, a peer writes or sessions end. It works by wrapping POST routes that are
 * already in place and by filtering the frames of the real-time channel, both of which look at the
 * same few fields that the control request sets. The routes to wrap must therefore be installed
 * before the switch is built, and backend and routes must outlive it, since it holds references to
 * both and puts the old answers back at its end.
 */
#include "support/fake_backend/demo_fault_switch.h"

#include "support/fake_backend/demo_chat.h"
#include "support/fake_backend/realtime_routes.h"

#include <QJsonDocument>

#include <chrono>

namespace {

const QString faultControlPath = QStringLiteral("/dev/faults");
const QString faultControlUsage =
    QStringLiteral("query items: clear, lose_answers=SECONDS (0: until cleared), drop_pushes=N, "
                   "peer_sends=N&conversation=ID, expire_sessions=1");

// The conversion has to stand on the left, because it sets `ok` before the right side reads it.
// Empty text, -1 and numbers too large for an int are refused.
bool isFaultCount(const QString &text)
{
    bool ok = false;
    return text.toInt(&ok) >= 0 && ok;
}

// Every item is known and every number a whole one.
bool validFaultControl(const RecordedRequest &request)
{
    for (const auto &[key, value] : request.query) {
        if (key == QLatin1String("clear"))
            continue;
        if (key != QLatin1String("lose_answers") && key != QLatin1String("drop_pushes")
            && key != QLatin1String("peer_sends") && key != QLatin1String("conversation")
            && key != QLatin1String("expire_sessions"))
            return false;
        if (!isFaultCount(value))
            return false;
    }
    return true;
}

// The stored copy of a message a client sent, which carries the client's id for it.
bool isEchoOfSend(const QJsonObject &frame)
{
    const QJsonObject payload = frame.value(QStringLiteral("payload")).toObject();
    return frame.value(QStringLiteral("type")).toString() == QLatin1String("message")
           && payload.value(QStringLiteral("event")).toString() == QLatin1String("new_message")
           && !payload.value(QStringLiteral("data"))
                   .toObject()
                   .value(QStringLiteral("client_msg_id"))
                   .toString()
                   .isEmpty();
}

} // namespace

DemoFaultSwitch::DemoFaultSwitch(FakeBackend &backend, RealtimeRoutes &routes, const QStringList &sendPaths)
    : _backend(backend), _routes(routes)
{
    _backend.route("GET", faultControlPath, [this](const RecordedRequest &) { return FakeReply::json(state()); });
    _backend.route("POST", faultControlPath, [this](const RecordedRequest &request) { return control(request); });
    // The real handler runs first, so the message is stored and just the answer is lost. The
    // client then cannot tell whether the send succeeded, which is the case its retries have to
    // handle.
    for (const QString &path : sendPaths)
        wrapRoute(path, [this](const RecordedRequest &request, const FakeBackend::Handler &answer) {
            const FakeReply reply = answer(request); // stored either way
            return losingAnswers() ? FakeReply::dropped() : reply;
        });
    // Without this a client could renew its expired session by itself. The refusal lasts until
    // clear, even for accounts that have signed in again since.
    wrapRoute(QStringLiteral("/auth/refresh"),
              [this](const RecordedRequest &request, const FakeBackend::Handler &answer) {
        return _sessionsExpired
                   ? FakeReply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("Token expired")}}, 401)
                   : answer(request);
    });
    _backend.webSocket().setLossFilter([this](const QString &frame) { return losesFrame(frame); });
}

// The handlers and the filter capture `this`, so none of them may stay in the backend once the
// switch is gone. The control path had no earlier answer saved, so it gets a plain 404 laid over
// it.
DemoFaultSwitch::~DemoFaultSwitch()
{
    _backend.webSocket().setLossFilter({});
    for (const auto &[path, answer] : std::as_const(_wrappedRoutes))
        _backend.route("POST", path, answer);
    const FakeReply gone = FakeReply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("Not Found")}}, 404);
    _backend.route("GET", faultControlPath, gone);
    _backend.route("POST", faultControlPath, gone);
}

FakeReply DemoFaultSwitch::control(const RecordedRequest &request)
{
    // The whole request is checked before anything changes, so a bad item leaves the state as it
    // was.
    if (!validFaultControl(request))
        return FakeReply::json(QJsonObject{{QStringLiteral("detail"), faultControlUsage}}, 400);
    // Comes before the other items, so clear with drop_pushes=2 ends with exactly two pushes to
    // drop. The numbering of peer messages and the read marks are not reset.
    if (request.hasQuery(QStringLiteral("clear"))) {
        // A default-constructed QDeadlineTimer has already expired, so no answers are lost from
        // here on.
        _answersLostUntil = QDeadlineTimer();
        _pushesToDrop = 0;
        _sessionsExpired = false;
        _backend.acceptAnyToken();
    }
    // Being present is what counts, so any number as its value ends the sessions.
    if (request.hasQuery(QStringLiteral("expire_sessions")))
        expireSessions();
    if (request.hasQuery(QStringLiteral("lose_answers"))) {
        const int seconds = request.queryValue(QStringLiteral("lose_answers")).toInt();
        _answersLostUntil =
            seconds == 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(std::chrono::seconds(seconds));
    }
    // Adds to what is left: 2 and then 3 make 5, and a missing item adds 0. It is done before the
    // peer messages are sent, so the new count already applies to them.
    _pushesToDrop += request.queryValue(QStringLiteral("drop_pushes")).toInt();
    const qint64 conversationId = request.queryValue(QStringLiteral("conversation")).toLongLong();
    const int peerMessages = request.queryValue(QStringLiteral("peer_sends")).toInt();
    // With no peer_sends the conversation is not checked. If a send fails, the items handled above
    // stay in force although the answer is 404.
    for (int i = 0; i < peerMessages; ++i) {
        // Numbered over the whole run, so each one is told apart on the screen.
        if (!sendDemoPeerMessage(_routes, conversationId, QStringLiteral("对方的第%1条").arg(++_peerMessagesSent)))
            return FakeReply::json(
                QJsonObject{{QStringLiteral("detail"),
                             QStringLiteral("no one-to-one demo conversation %1").arg(conversationId)}},
                404);
    }
    return FakeReply::json(state());
}

void DemoFaultSwitch::wrapRoute(
    const QString &path, const std::function<FakeReply(const RecordedRequest &, const FakeBackend::Handler &)> &wrapper)
{
    // Fetched before the new route is laid over it; looked up inside the wrapper it would find the
    // wrapper itself and never return.
    const FakeBackend::Handler answer = _backend.handlerFor("POST", path);
    _wrappedRoutes.append({path, answer});
    _backend.route("POST", path,
                   [wrapper, answer](const RecordedRequest &request) { return wrapper(request, answer); });
}

// As when the server ends every session: only tokens of later sign-ins pass, and the open
// connections of the channel end, so the clients meet the refusal at their next request or
// reconnect.
void DemoFaultSwitch::expireSessions()
{
    _sessionsExpired = true;
    // Tokens are refused before the connections drop, so a client that reconnects at once does not
    // slip in with its old one.
    _backend.requireTokens({});
    _backend.webSocket().dropConnections();
}

QJsonObject DemoFaultSwitch::state() const
{
    QJsonObject state{{QStringLiteral("answers_lost"), losingAnswers()},
                      {QStringLiteral("sessions_expired"), _sessionsExpired},
                      {QStringLiteral("pushes_to_drop"), _pushesToDrop},
                      {QStringLiteral("read_marks"), readMarks()}};
    // With lose_answers=0 there is no end to count down to, so the key is left out.
    if (losingAnswers() && !_answersLostUntil.isForever())
        state.insert(QStringLiteral("answers_lost_ms_left"), _answersLostUntil.remainingTime());
    return state;
}

// How many "conversation_read" frames each conversation got over the channel, by its id.
QJsonObject DemoFaultSwitch::readMarks() const
{
    QJsonObject marks;
    for (const QJsonObject &frame : _backend.webSocket().framesOfType(QStringLiteral("send_event"))) {
        const QJsonObject payload = frame.value(QStringLiteral("payload")).toObject();
        if (payload.value(QStringLiteral("event")).toString() != QLatin1String("conversation_read"))
            continue;
        const QString id = QString::number(payload.value(QStringLiteral("conversation_id")).toInteger());
        // JSON keys are text, hence the id as a string. A conversation not yet seen reads as 0, so
        // its first frame gives 1.
        marks.insert(id, marks.value(id).toInt() + 1);
    }
    return marks;
}

// True means the frame is lost. A call may use up one of the pushes to drop, so ask once per
// frame. With answers being lost and one push to drop, the echo of a send is lost and the count
// stays 1; a peer's message after it is lost too and brings the count to 0. Text that is no JSON
// object has no type and passes.
bool DemoFaultSwitch::losesFrame(const QString &text)
{
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = frame.value(QStringLiteral("type")).toString();
    if (losingAnswers() && (type == QLatin1String("ack") || isEchoOfSend(frame)))
        return true; // not counted as a dropped push: it would not have come anyway
    if (type != QLatin1String("message") || _pushesToDrop == 0)
        return false;
    --_pushesToDrop;
    return true;
}
