/*
 * Declares a WebSocketLink that passes one QWebSocket's signals to a single set of handlers, until
 * retire() makes it delete itself.
 */
#pragma once

#include "platform/network/web_socket_link.h"

#include <QObject>

class QWebSocket;

// A WebSocketLink on a QWebSocket, which it owns as a child.
class QtWebSocketLink final : public QObject, public WebSocketLink {
public:
    explicit QtWebSocketLink(QObject *parent);

    void open(const QUrl &url, Handlers handlers) override;
    void sendText(const QString &text) override;
    int closeCode() const override;
    QString closeReason() const override;
    void retire(Clock &clock, std::chrono::milliseconds grace) override;

private:
    void listen();

    QWebSocket *_socket;
    // Replaced by open(); any of them may be empty.
    Handlers _handlers;
};
