#pragma once

#include <QObject>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>
#include <optional>

// The real-time side of the fake backend: keeps the connected sockets, records
// the frames they send, answers through an optional handler and sends frames
// with injectable faults (dropped, duplicated, swapped with the next one).
class FakeWebSocketHub : public QObject {
    Q_OBJECT

public:
    // Frames to send back to the socket that sent `frame`.
    using FrameHandler = std::function<QStringList(const QString &frame)>;

    explicit FakeWebSocketHub(QObject *parent = nullptr);
    ~FakeWebSocketHub() override;

    // Listens on 127.0.0.1 (port 0: a free one). Returns the port, 0 on failure.
    quint16 listen(quint16 port);
    quint16 port() const { return _server.serverPort(); }
    void setFrameHandler(FrameHandler handler);

    int connectionCount() const { return static_cast<int>(_sockets.size()); }
    const QList<QUrl> &connectionUrls() const { return _connectionUrls; }
    const QStringList &receivedFrames() const { return _received; }

    // Sends to every connected socket, faults applied.
    void send(const QString &frame);

    void dropNextFrames(int count) { _dropNext += count; }
    void duplicateNextFrames(int count) { _duplicateNext += count; }
    // The next frame is held back and sent right after the one following it.
    void swapNextTwoFrames() { _swapNext = true; }
    // Closes every connection abruptly, without a close handshake.
    void dropConnections();

Q_SIGNALS:
    void clientConnected();
    void frameReceived(const QString &frame);

private:
    void accept(QWebSocket *socket);
    void broadcast(const QString &frame);
    void onFrame(QWebSocket *from, const QString &frame);

    QWebSocketServer _server;
    QList<QWebSocket *> _sockets;
    QList<QUrl> _connectionUrls;
    QStringList _received;
    FrameHandler _handler;
    int _dropNext = 0;
    int _duplicateNext = 0;
    bool _swapNext = false;
    std::optional<QString> _heldForSwap;
};
