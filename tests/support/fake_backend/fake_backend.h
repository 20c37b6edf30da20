#pragma once

#include "support/fake_backend/fake_reply.h"
#include "support/fake_backend/fake_websocket_hub.h"
#include "support/fake_backend/recorded_request.h"

#include <QAbstractHttpServer>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTcpSocket>

#include <functional>

// An in-memory backend on 127.0.0.1: the REST API under "/api" and "/health"
// on one port, the real-time channel ("/ws") on a second one. Every request is logged;
// tests register or replace the answer of a route and inject faults through
// the answer (status, delay, held answer, dropped connection).
class FakeBackend : public QAbstractHttpServer {
    Q_OBJECT

public:
    using Handler = std::function<FakeReply(const RecordedRequest &request)>;

    explicit FakeBackend(QObject *parent = nullptr);

    // Listens on 127.0.0.1: HTTP on `port`, WebSocket on `wsPort` (0: a free
    // one each). Returns the HTTP port, 0 when either cannot listen.
    quint16 start(quint16 port = 0, quint16 wsPort = 0);
    quint16 port() const { return _port; }
    QString origin() const;  // "http://127.0.0.1:PORT"
    QString baseUrl() const; // origin + "/api"
    QString wsUrl() const;   // "ws://127.0.0.1:WSPORT/ws"
    // Refuses every later connection on both ports, which stay, so clients
    // knock on closed ports: the server is unreachable.
    void stopListening();
    // Listens again on the same ports; false when either was taken meanwhile.
    bool resumeListening();

    // A path ending in "*" matches every path with that prefix. A later route
    // for the same method and path replaces the earlier one.
    void route(const QByteArray &method, const QString &path, Handler handler);
    void route(const QByteArray &method, const QString &path, FakeReply reply);
    // The handler registered for exactly this method and path, or an empty
    // one: a route that narrows an existing one can hand the rest back to it.
    Handler handlerFor(const QByteArray &method, const QString &path) const;

    // Token gate: while on, API requests outside "/auth/" (and "/dev/") whose "access_token"
    // is not accepted get 401, and so does the real-time channel's "auth" (refused
    // as "token expired"). The built-in "POST /auth/refresh" hands out a new
    // accepted token for any non-empty one.
    void requireTokens(const QSet<QString> &accepted);
    // The gate off again: every token passes.
    void acceptAnyToken() { _tokenGate = false; }
    void acceptToken(const QString &token) { _acceptedTokens.insert(token); }
    void revokeToken(const QString &token) { _acceptedTokens.remove(token); }

    const QList<RecordedRequest> &requests() const { return _log; }
    QList<RecordedRequest> requestsTo(const QByteArray &method, const QString &path) const;
    void clearRequests() { _log.clear(); }

    int heldCount() const { return static_cast<int>(_held.size()); }
    void releaseHeld(); // every held answer, oldest first

    FakeWebSocketHub &webSocket() { return _hub; }

Q_SIGNALS:
    void requestReceived(const RecordedRequest &request);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Route {
        QByteArray method;
        QString path;
        Handler handler;
    };
    struct Held {
        QPointer<QTcpSocket> socket;
        FakeReply reply;
    };

    RecordedRequest record(const QHttpServerRequest &request) const;
    FakeReply answer(const RecordedRequest &request);
    FakeReply refreshToken(const RecordedRequest &request);
    bool tokenRefused(const RecordedRequest &request) const;
    void deliver(QTcpSocket *socket, const FakeReply &reply);
    static void write(QTcpSocket *socket, const FakeReply &reply);

    quint16 _port = 0;
    QList<Route> _routes;
    QList<RecordedRequest> _log;
    QList<Held> _held;
    bool _tokenGate = false;
    QSet<QString> _acceptedTokens;
    int _refreshCount = 0;
    FakeWebSocketHub _hub;
};
