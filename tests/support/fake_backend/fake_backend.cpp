/*
 * Takes HTTP requests through a fixed path: a request is turned into a record, logged, announced
 * by signal, matched to a route, and its reply is written in the way the reply asks for. Routes
 * sit in one list where later entries take precedence. The token set is shared by the HTTP gate,
 * the refresh route and the check given to the WebSocket hub, so accepting or revoking a token
 * affects both channels.
 */
#include "support/fake_backend/fake_backend.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>

namespace {

const QString kApiPrefix = QStringLiteral("/api");

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "UNKNOWN";
    }
}

bool pathMatches(const QString &pattern, const QString &path)
{
    if (pattern.endsWith(QLatin1Char('*')))
        return path.startsWith(pattern.chopped(1));
    return pattern == path;
}

FakeReply notFound()
{
    return FakeReply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("Not Found")}}, 404);
}

} // namespace

FakeBackend::FakeBackend(QObject *parent) : QAbstractHttpServer(parent)
{
    route("GET", QStringLiteral("/health"),
          FakeReply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}));
    // Registered like any other route, so a test can replace it to make refreshing fail.
    route("POST", QStringLiteral("/auth/refresh"),
          [this](const RecordedRequest &request) { return refreshToken(request); });
    // Reads the gate and the token set when the hub asks, so later changes count without setting
    // the check again.
    _hub.setTokenCheck([this](const QString &token) { return !_tokenGate || _acceptedTokens.contains(token); });
}

quint16 FakeBackend::start(quint16 port, quint16 wsPort)
{
    _port = listen(QHostAddress::LocalHost, port);
    // The hub is not started when the HTTP port could not be opened; a result of 0 stands for
    // either failure.
    if (_port == 0 || _hub.listen(wsPort) == 0)
        _port = 0;
    return _port;
}

void FakeBackend::stopListening()
{
    // Closing keeps the server objects, which resumeListening() reuses. Connections already
    // accepted stay open.
    for (QTcpServer *server : servers())
        server->close();
    _hub.stopListening();
}

bool FakeBackend::resumeListening()
{
    bool listening = true;
    // The listen call stands before "&& listening" so that one failure does not keep the remaining
    // servers from being tried.
    for (QTcpServer *server : servers())
        listening = server->listen(QHostAddress::LocalHost, _port) && listening;
    const quint16 wsPort = _hub.port();
    return _hub.listen(wsPort) == wsPort && listening;
}

QString FakeBackend::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

QString FakeBackend::baseUrl() const
{
    return origin() + kApiPrefix;
}

QString FakeBackend::wsUrl() const
{
    return QStringLiteral("ws://127.0.0.1:%1/ws").arg(_hub.port());
}

void FakeBackend::route(const QByteArray &method, const QString &path, Handler handler)
{
    // Removing and appending also moves the route to the newest place. Registering a broad pattern
    // again therefore puts it ahead of narrower routes that used to win over it.
    _routes.removeIf([&](const Route &r) { return r.method == method && r.path == path; });
    _routes.append(Route{method, path, std::move(handler)});
}

void FakeBackend::route(const QByteArray &method, const QString &path, FakeReply reply)
{
    route(method, path, [reply](const RecordedRequest &) { return reply; });
}

FakeBackend::Handler FakeBackend::handlerFor(const QByteArray &method, const QString &path) const
{
    for (const Route &r : _routes) {
        if (r.method == method && r.path == path)
            return r.handler;
    }
    return {};
}

void FakeBackend::requireTokens(const QSet<QString> &accepted)
{
    // Replaces the accepted set, dropping tokens added or refreshed earlier.
    _tokenGate = true;
    _acceptedTokens = accepted;
}

QList<RecordedRequest> FakeBackend::requestsTo(const QByteArray &method, const QString &path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : _log) {
        if (request.method == method && request.path == path)
            matching.append(request);
    }
    return matching;
}

void FakeBackend::releaseHeld()
{
    // Empties the member before writing, so the loop works on its own list and heldCount() is
    // already 0.
    const QList<Held> held = std::exchange(_held, {});
    for (const Held &item : held) {
        // The QPointer turns null when the socket is destroyed, so answers for clients that have
        // gone are skipped.
        if (item.socket)
            write(item.socket, item.reply);
    }
}

bool FakeBackend::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    RecordedRequest recorded = record(request);
    _log.append(recorded);
    // Emitted before the route is looked up, so a directly connected slot can still change the
    // answer to this very request. Requests that end in 401 or 404 are logged and announced too.
    Q_EMIT requestReceived(recorded);
    deliver(socket, answer(recorded));
    // True tells Qt the request is taken care of, even if its reply comes later or not at all.
    return true;
}

void FakeBackend::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    write(socket, notFound());
}

RecordedRequest FakeBackend::record(const QHttpServerRequest &request) const
{
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    const QString path = request.url().path();
    // Routes are written without the prefix: "/api/blocks" is recorded as "/blocks". The added
    // slash keeps a path such as "/apiary" whole.
    recorded.path = path.startsWith(kApiPrefix + QLatin1Char('/')) ? path.mid(kApiPrefix.size()) : path;
    recorded.rawQuery = request.url().query(QUrl::FullyEncoded);
    for (const auto &[key, value] : QUrlQuery(request.url()).queryItems(QUrl::FullyDecoded))
        recorded.query.append({key, value});
    recorded.headers = request.headers();
    recorded.body = request.body();
    return recorded;
}

FakeReply FakeBackend::answer(const RecordedRequest &request)
{
    // The gate comes before the routes, so a refused request never reaches a handler.
    if (tokenRefused(request))
        return FakeReply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("Invalid token")}}, 401);
    // The newest matching route wins, so a test can shadow a broad pattern.
    for (auto it = _routes.crbegin(); it != _routes.crend(); ++it) {
        if (it->method == request.method && pathMatches(it->path, request.path))
            return it->handler(request);
    }
    return notFound();
}

bool FakeBackend::tokenRefused(const RecordedRequest &request) const
{
    // Signing in, the health check and the developer's controls ("/dev/") need no token.
    if (!_tokenGate || request.path.startsWith(QLatin1String("/auth/")) || request.path == QLatin1String("/health")
        || request.path.startsWith(QLatin1String("/dev/")))
        return false;
    // The token is read from the query string; a missing one is refused unless the empty string
    // was accepted.
    return !_acceptedTokens.contains(request.queryValue(QStringLiteral("access_token")));
}

// The gate exempts "/auth/" paths, so a client whose token was revoked can still get here. The
// counter makes tokens distinct: "refreshed-token-1", then "refreshed-token-2".
FakeReply FakeBackend::refreshToken(const RecordedRequest &request)
{
    if (request.queryValue(QStringLiteral("access_token")).isEmpty())
        return FakeReply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("Not authenticated")}}, 401);
    const QString token = QStringLiteral("refreshed-token-%1").arg(++_refreshCount);
    _acceptedTokens.insert(token);
    return FakeReply::json(QJsonObject{{QStringLiteral("access_token"), token}});
}

void FakeBackend::deliver(QTcpSocket *socket, const FakeReply &reply)
{
    switch (reply.delivery) {
    case FakeReply::Delivery::Now:
        write(socket, reply);
        break;
    case FakeReply::Delivery::Delayed:
        // With the socket as context object, the timer is dropped if the socket is destroyed
        // first, so the captured pointer is not used after that.
        QTimer::singleShot(reply.delay, socket, [socket, reply] { write(socket, reply); });
        break;
    case FakeReply::Delivery::Held:
        // Nothing is sent until releaseHeld(), so the client sees a request that stays open.
        _held.append(Held{socket, reply});
        break;
    case FakeReply::Delivery::DropConnection:
        // After the server has finished with this request, not under its feet.
        QTimer::singleShot(0, socket, [socket] { socket->abort(); });
        break;
    }
}

void FakeBackend::write(QTcpSocket *socket, const FakeReply &reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + (reply.status < 400 ? " OK" : " Error") + "\r\n";
    if (!reply.contentType.isEmpty())
        out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    // The length in bytes tells the client where the body ends, since the connection is not closed
    // after the reply. The blank line ends the headers, so custom ones must be added before it.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    out += reply.body;
    socket->write(out);
}
