/*
 * Passes the events of one QWebSocket on to the handlers given to open(), skipping those left
 * empty. The owner opens the link, sends text, reads the close code and reason, and ends with
 * retire(), after which the link deletes itself.
 */
#include "network/qt_web_socket_link.h"

#include "platform/async/clock.h"

#include <QMetaEnum>
#include <QWebSocket>

namespace {

QString socketErrorName(QAbstractSocket::SocketError error)
{
    // valueToKey() gives null for a value the enumeration doesn't name.
    const char *key = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error);
    return key ? QString::fromLatin1(key) : QStringLiteral("UnknownSocketError");
}

} // namespace

QtWebSocketLink::QtWebSocketLink(QObject *parent)
    : QObject(parent), _socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
}

// Meant for one call per link: each call connects the signals again, so after a second one every
// event would arrive twice.
void QtWebSocketLink::open(const QUrl &url, Handlers handlers)
{
    _handlers = std::move(handlers);
    listen();
    _socket->open(url);
}

// The handlers are reached through the link: once it goes (and its socket with it), nothing hears the socket.
void QtWebSocketLink::listen()
{
    connect(_socket, &QWebSocket::connected, this, [this] {
        if (_handlers.connected)
            _handlers.connected();
    });
    connect(_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        if (_handlers.textReceived)
            _handlers.textReceived(text);
    });
    // Only the arrival is reported; the bytes are dropped.
    connect(_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &) {
        if (_handlers.binaryReceived)
            _handlers.binaryReceived();
    });
    connect(_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError error) {
        if (_handlers.failed)
            _handlers.failed(socketErrorName(error));
    });
    connect(_socket, &QWebSocket::aboutToClose, this, [this] {
        if (_handlers.closeFrameReceived)
            _handlers.closeFrameReceived();
    });
    connect(_socket, &QWebSocket::disconnected, this, [this] {
        // The signal carries no error, so the socket's latest one is read here.
        if (_handlers.disconnected)
            _handlers.disconnected(socketErrorName(_socket->error()));
    });
}

void QtWebSocketLink::sendText(const QString &text)
{
    _socket->sendTextMessage(text);
}

// Application close codes (4000-4999) lie outside the range of Qt's
// CloseCode enumeration, so the value is read without the sanitizer's enum check.
__attribute__((no_sanitize("enum"))) int QtWebSocketLink::closeCode() const
{
    return static_cast<int>(_socket->closeCode());
}

QString QtWebSocketLink::closeReason() const
{
    return _socket->closeReason();
}

// Closes the socket within the grace period and then deletes the link; the caller must not use it
// afterwards. The handlers stay connected and may still be called until then.
void QtWebSocketLink::retire(Clock &clock, std::chrono::milliseconds grace)
{
    // An unconnected socket would emit no disconnected signal to wait for.
    if (_socket->state() == QAbstractSocket::UnconnectedState) {
        deleteLater();
        return;
    }
    connect(_socket, &QWebSocket::disconnected, this, &QObject::deleteLater);
    // Fallback for a peer that doesn't finish the close. The link is the timer's context, so an
    // earlier deletion drops it, and a repeated deleteLater() still deletes only once.
    clock.singleShot(grace, this, [this] {
        _socket->abort();
        deleteLater();
    });
    _socket->close();
}
