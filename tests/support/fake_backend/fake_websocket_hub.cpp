/*
 * Runs a local WebSocket server whose connections are kept for the hub's whole life, so their
 * addresses and frames can still be read after they close. An incoming frame is recorded,
 * announced by signal, then answered by the built-in protocol and the optional handler. Those
 * answers and the frames a test sends share one way out, deliver(), which picks a fault before
 * write() touches a socket. Fault counters, the held frame and the random generator are therefore
 * shared by all connections.
 */
#include "support/fake_backend/fake_websocket_hub.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QUrlQuery>

namespace {

QString compact(const QJsonObject &frame)
{
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

// Gives an empty string when the frame is not a JSON object or has no string "type", so such a
// frame matches no named type in a fault filter.
QString typeOf(const QString &frame)
{
    return QJsonDocument::fromJson(frame.toUtf8()).object().value(QStringLiteral("type")).toString();
}

} // namespace

FakeWebSocketHub::FakeWebSocketHub(QObject *parent)
    : QObject(parent), _server(QStringLiteral("karvo-fake-backend"), QWebSocketServer::NonSecureMode)
{
    connect(&_server, &QWebSocketServer::newConnection, this, [this] {
        // One signal may find several clients waiting, so the queue is emptied each time.
        while (_server.hasPendingConnections())
            accept(_server.nextPendingConnection());
    });
}

FakeWebSocketHub::~FakeWebSocketHub()
{
    // The sockets are children: without this their closing signals would reach
    // handlers of members that are already gone.
    const QList<QWebSocket *> sockets = findChildren<QWebSocket *>(Qt::FindDirectChildrenOnly);
    // The list is a snapshot, so deleting children does not disturb the loop. A socket already
    // waiting for deleteLater() is still a child and may be deleted here, as Qt then discards the
    // pending deletion.
    for (QWebSocket *socket : sockets) {
        socket->disconnect(this);
        delete socket;
    }
}

quint16 FakeWebSocketHub::listen(quint16 port)
{
    // The port is remembered apart from the server because a closed server no longer reports one,
    // while url() and port() must keep giving the old address.
    _port = _server.listen(QHostAddress::LocalHost, port) ? _server.serverPort() : 0;
    return _port;
}

QUrl FakeWebSocketHub::url(const QString &accessToken) const
{
    QUrl url(QStringLiteral("ws://127.0.0.1:%1/ws").arg(_port));
    if (!accessToken.isEmpty()) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("access_token"), accessToken);
        url.setQuery(query);
    }
    return url;
}

void FakeWebSocketHub::stopListening()
{
    // This ends listening only; sockets already taken over by accept() stay open.
    _server.close();
}

void FakeWebSocketHub::setFrameHandler(FrameHandler handler)
{
    _handler = std::move(handler);
}

void FakeWebSocketHub::setAuthAccepted(bool accepted, const QString &reason)
{
    _authAccepted = accepted;
    _authRefusal = reason;
}

int FakeWebSocketHub::openConnectionCount() const
{
    // A connection counts as open until its disconnected signal arrives, so one that is still
    // closing is included.
    return int(std::count_if(_connections.begin(), _connections.end(),
                             [](const std::shared_ptr<Connection> &connection) { return !connection->ended; }));
}

QList<QUrl> FakeWebSocketHub::connectionUrls() const
{
    QList<QUrl> urls;
    for (const auto &connection : _connections)
        urls << connection->url;
    return urls;
}

QList<QJsonObject> FakeWebSocketHub::framesOfType(const QString &type) const
{
    QList<QJsonObject> frames;
    for (const auto &connection : _connections) {
        for (const QJsonObject &frame : connection->received) {
            if (frame.value(QStringLiteral("type")).toString() == type)
                frames << frame;
        }
    }
    return frames;
}

void FakeWebSocketHub::accept(QWebSocket *socket)
{
    // Shared ownership lets the signal handlers below hold the record safely, whatever happens to
    // the vector's storage as it grows.
    auto connection = std::make_shared<Connection>();
    connection->socket = socket;
    connection->url = socket->requestUrl();
    // Full decoding gives back the token as it was before percent-encoding.
    connection->token = QUrlQuery(connection->url).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
    // The destructor finds sockets as direct children of the hub, so each one has to be moved here
    // from the server.
    socket->setParent(this);
    _connections.push_back(connection);
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, connection](const QString &frame) { onFrame(connection, frame); });
    connect(socket, &QWebSocket::disconnected, this, [connection, socket] {
        // Only the socket goes away; the record stays in the list and its QPointer turns null.
        // Deletion is deferred because the socket is still emitting this signal.
        connection->ended = true;
        socket->deleteLater();
    });
    // Emitted last, so a slot can already use latest() and the socket's handlers are in place.
    Q_EMIT clientConnected();
}

void FakeWebSocketHub::onFrame(const std::shared_ptr<Connection> &connection, const QString &frame)
{
    _received.append(frame);
    const QJsonDocument document = QJsonDocument::fromJson(frame.toUtf8());
    // Text that is no JSON object stays in the raw list only. It then reaches protocolAnswers() as
    // an empty object, which has no answer, but the handler still gets the original text.
    if (document.isObject())
        connection->received << document.object();
    Q_EMIT frameReceived(frame);

    QStringList answers = protocolAnswers(document.object());
    if (_handler)
        answers << _handler(frame);
    // Answers go through the same faults as pushed frames, built-in ones first. After
    // dropNextFrames(1), for example, the next frame lost may be an "auth_result".
    for (const QString &answer : std::as_const(answers))
        deliver(Outgoing{false, connection->socket, answer});
}

QStringList FakeWebSocketHub::protocolAnswers(const QJsonObject &frame) const
{
    const QString type = frame.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("auth") && _answersAuth) {
        const QString token =
            frame.value(QStringLiteral("payload")).toObject().value(QStringLiteral("token")).toString();
        // Without a check, any token passes. A failed check takes precedence below: even when auth
        // is refused with its own reason, the message is "token expired".
        const bool tokenAccepted = !_tokenCheck || _tokenCheck(token);
        QJsonObject payload{{QStringLiteral("success"), _authAccepted && tokenAccepted}};
        if (_authAccepted && tokenAccepted)
            payload.insert(QStringLiteral("user_id"), 1);
        else if (!tokenAccepted)
            payload.insert(QStringLiteral("msg"), QStringLiteral("token expired"));
        else if (!_authRefusal.isEmpty())
            payload.insert(QStringLiteral("msg"), _authRefusal);
        return {compact(QJsonObject{{QStringLiteral("type"), QStringLiteral("auth_result")},
                                    {QStringLiteral("payload"), payload}})};
    }
    if (type == QLatin1String("ping") && _answersPings)
        return {compact(QJsonObject{{QStringLiteral("type"), QStringLiteral("pong")}})};
    return {};
}

void FakeWebSocketHub::send(const QString &frame)
{
    deliver(Outgoing{true, nullptr, frame});
}

void FakeWebSocketHub::send(const QJsonObject &frame)
{
    send(compact(frame));
}

// Sends a frame with its fault applied. With swapNextTwoFrames() and then frames A and B, A is
// stored and nothing is written; B is written next and A follows it. If B is dropped, A keeps
// waiting for the next frame that gets through; if B is duplicated, the order is B, B, A.
void FakeWebSocketHub::deliver(const Outgoing &outgoing)
{
    const Fault fault = nextFault(outgoing.frame);
    if (fault == Fault::drop)
        return;
    // There is one holding slot. A swap drawn while it is taken sends the new frame normally,
    // which also releases the held one.
    if (fault == Fault::swap && !_heldForSwap) {
        _heldForSwap = outgoing;
        return;
    }
    write(outgoing);
    if (fault == Fault::duplicate)
        write(outgoing);
    if (_heldForSwap) {
        const Outgoing held = *std::exchange(_heldForSwap, std::nullopt);
        write(held);
    }
}

// The order sets precedence: loss filter, counted drops, swap, counted duplicates, then random
// faults. A frame caught early leaves the later counters untouched, so they apply to the frames
// after it.
FakeWebSocketHub::Fault FakeWebSocketHub::nextFault(const QString &frame)
{
    if (_loses && _loses(frame))
        return Fault::drop;
    if (_dropNext > 0) {
        --_dropNext;
        return Fault::drop;
    }
    if (_swapNext) {
        _swapNext = false;
        return Fault::swap;
    }
    if (_duplicateNext > 0) {
        --_duplicateNext;
        return Fault::duplicate;
    }
    if (!_randomFaults || (!_randomFaults->types.isEmpty() && !_randomFaults->types.contains(typeOf(frame))))
        return Fault::none;
    // One draw from 0 up to but not including 1 is compared with adjoining bands. With rates 0.1,
    // 0.2 and 0.1, a draw of 0.25 duplicates, 0.35 swaps and 0.7 does nothing. One draw per
    // eligible frame makes a seed repeat its faults for the same frame sequence.
    const double draw = _random.generateDouble();
    Fault fault = Fault::none;
    if (draw < _randomFaults->dropRate)
        fault = Fault::drop;
    else if (draw < _randomFaults->dropRate + _randomFaults->duplicateRate)
        fault = Fault::duplicate;
    else if (draw < _randomFaults->dropRate + _randomFaults->duplicateRate + _randomFaults->swapRate)
        fault = Fault::swap;
    // Counts random faults only; scripted ones and the loss filter return earlier.
    _faultsInjected += fault != Fault::none;
    return fault;
}

void FakeWebSocketHub::write(const Outgoing &outgoing)
{
    // The target is checked at writing time because a held answer can outlast its socket. A held
    // broadcast likewise goes to whoever is connected when it is released.
    if (!outgoing.toEveryone) {
        if (outgoing.to && outgoing.to->state() == QAbstractSocket::ConnectedState)
            outgoing.to->sendTextMessage(outgoing.frame);
        return;
    }
    for (const auto &connection : _connections) {
        if (!connection->ended && connection->socket)
            connection->socket->sendTextMessage(outgoing.frame);
    }
}

void FakeWebSocketHub::setRandomFaults(const RandomFaults &faults)
{
    _randomFaults = faults;
    // Reseeding restarts the sequence, but the count of injected faults carries on.
    _random.seed(faults.seed);
}

void FakeWebSocketHub::closeLatest(int code, const QString &reason)
{
    // latest() reads the last list entry, so at least one client must have connected before. An
    // entry whose socket is already deleted is passed over.
    if (latest().socket)
        latest().socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

void FakeWebSocketHub::dropLatest()
{
    if (latest().socket)
        latest().socket->abort();
}

void FakeWebSocketHub::dropConnections()
{
    // The hub's disconnect handler marks records without removing them, so the loop stays valid if
    // abort() triggers it at once.
    for (const auto &connection : _connections) {
        if (connection->socket)
            connection->socket->abort();
    }
}
