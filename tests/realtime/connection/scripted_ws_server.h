/*
 * Runs a WebSocket server on the test's own event loop and records what each client sends. Every
 * accepted connection gets a record with its socket, its token and its parsed frames; incoming
 * text is stored there first and then answered as the two public switches allow. Tests push frames
 * or end the connection through the newest record and read the records to see what arrived.
 * Effects come through Qt signals, so the event loop must run between a client's action and the
 * check of it.
 */
#pragma once

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <vector>

namespace testing_support {

// A WebSocket peer on 127.0.0.1 whose behaviour a test scripts: it answers
// "auth" and "ping" unless told not to, and can send a frame, close with a
// code or drop the connection. Kept in one header: the test programs compile
// only *_test.cpp files and headers of their folder.
class ScriptedWsServer {
public:
    struct Connection {
        QPointer<QWebSocket> socket;
        QString token;
        QList<QJsonObject> received;
        bool ended = false;
    };

    ScriptedWsServer() : _server(QStringLiteral("scripted"), QWebSocketServer::NonSecureMode)
    {
        // Port 0 lets the system pick a free port, and the real number is known only after
        // listen(). It is kept in _port because the server no longer reports it once closed.
        _server.listen(QHostAddress::LocalHost, 0);
        _port = _server.serverPort();
        QObject::connect(&_server, &QWebSocketServer::newConnection, &_server, [this] { accept(); });
    }

    // Stays the same after stop(), so a client keeps knocking on a closed port.
    QUrl url(const QString &token = QStringLiteral("token-1")) const
    {
        QUrl url(QStringLiteral("ws://127.0.0.1:%1/ws").arg(_port));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("access_token"), token);
        url.setQuery(query);
        return url;
    }

    bool answerAuth = true;
    bool answerPings = true;

    int connectionCount() const { return int(_connections.size()); }
    Connection &connection(int index) { return *_connections.at(std::size_t(index)); }
    // Needs at least one accepted connection, since back() on an empty vector is undefined; wait
    // for connectionCount() to grow first.
    Connection &latest() { return *_connections.back(); }

    // Counts over all connections, ended ones included, so frames from before a reconnect still
    // add up.
    int framesOfType(const QString &type) const
    {
        int count = 0;
        for (const auto &connection : _connections) {
            for (const QJsonObject &frame : connection->received)
                count += frame.value(QStringLiteral("type")).toString() == type;
        }
        return count;
    }

    void send(const QJsonObject &frame)
    {
        latest().socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }

    void closeLatest(int code, const QString &reason)
    {
        latest().socket->close(QWebSocketProtocol::CloseCode(code), reason);
    }

    // Ends the TCP connection without a closing handshake.
    void dropLatest() { latest().socket->abort(); }

    // Refuses every later connection.
    void stop() { _server.close(); }

private:
    void accept()
    {
        // One signal may find several clients waiting, so the loop takes sockets until the queue
        // returns null.
        while (QWebSocket *socket = _server.nextPendingConnection()) {
            auto connection = std::make_shared<Connection>();
            connection->socket = socket;
            connection->token = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("access_token"));
            socket->setParent(&_server);
            // The captured shared_ptr keeps the record valid for as long as the socket can still
            // call back, even once _connections has been destroyed.
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                             [this, connection](const QString &text) { receive(*connection, text); });
            QObject::connect(socket, &QWebSocket::disconnected, socket, [connection] { connection->ended = true; });
            _connections.push_back(connection);
        }
    }

    void receive(Connection &connection, const QString &text)
    {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        // Stored whether or not it is answered. Text that is not a JSON object becomes an empty
        // frame with an empty type, which gets no reply.
        connection.received << frame;
        const QString type = frame.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("auth") && answerAuth)
            reply(connection, QJsonObject{{QStringLiteral("type"), QStringLiteral("auth_result")},
                                          {QStringLiteral("payload"),
                                           QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("user_id"), 1}}}});
        else if (type == QLatin1String("ping") && answerPings)
            reply(connection, QJsonObject{{QStringLiteral("type"), QStringLiteral("pong")}});
    }

    static void reply(Connection &connection, const QJsonObject &frame)
    {
        connection.socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }

    QWebSocketServer _server;
    quint16 _port = 0;
    std::vector<std::shared_ptr<Connection>> _connections;
};

} // namespace testing_support
