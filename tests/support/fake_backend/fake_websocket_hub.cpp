#include "support/fake_backend/fake_websocket_hub.h"

#include <QHostAddress>

FakeWebSocketHub::FakeWebSocketHub(QObject *parent)
    : QObject(parent), _server(QStringLiteral("karvo-fake-backend"), QWebSocketServer::NonSecureMode)
{
    connect(&_server, &QWebSocketServer::newConnection, this, [this] {
        while (_server.hasPendingConnections())
            accept(_server.nextPendingConnection());
    });
}

FakeWebSocketHub::~FakeWebSocketHub()
{
    // The sockets are children: without this their closing signals would reach
    // handlers of members that are already gone.
    const QList<QWebSocket *> sockets = findChildren<QWebSocket *>(Qt::FindDirectChildrenOnly);
    for (QWebSocket *socket : sockets) {
        socket->disconnect(this);
        delete socket;
    }
}

quint16 FakeWebSocketHub::listen(quint16 port)
{
    return _server.listen(QHostAddress::LocalHost, port) ? _server.serverPort() : 0;
}

void FakeWebSocketHub::accept(QWebSocket *socket)
{
    socket->setParent(this);
    _sockets.append(socket);
    _connectionUrls.append(socket->requestUrl());
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &frame) { onFrame(socket, frame); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        _sockets.removeOne(socket);
        socket->deleteLater();
    });
    Q_EMIT clientConnected();
}

void FakeWebSocketHub::setFrameHandler(FrameHandler handler)
{
    _handler = std::move(handler);
}

void FakeWebSocketHub::onFrame(QWebSocket *from, const QString &frame)
{
    _received.append(frame);
    Q_EMIT frameReceived(frame);
    if (!_handler)
        return;
    for (const QString &answer : _handler(frame)) {
        if (_sockets.contains(from))
            from->sendTextMessage(answer);
    }
}

void FakeWebSocketHub::send(const QString &frame)
{
    if (_dropNext > 0) {
        --_dropNext;
        return;
    }
    if (_swapNext) {
        _swapNext = false;
        _heldForSwap = frame;
        return;
    }
    broadcast(frame);
    if (_duplicateNext > 0) {
        --_duplicateNext;
        broadcast(frame);
    }
    if (_heldForSwap) {
        const QString held = *_heldForSwap;
        _heldForSwap.reset();
        broadcast(held);
    }
}

void FakeWebSocketHub::broadcast(const QString &frame)
{
    for (QWebSocket *socket : std::as_const(_sockets))
        socket->sendTextMessage(frame);
}

void FakeWebSocketHub::dropConnections()
{
    const QList<QWebSocket *> sockets = _sockets;
    for (QWebSocket *socket : sockets)
        socket->abort();
}
