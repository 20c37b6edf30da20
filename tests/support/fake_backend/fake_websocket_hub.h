#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The real-time side of the fake backend ("/ws?access_token=..."). It answers
// "auth" with a successful "auth_result" and "ping" with "pong" unless told
// otherwise, records every connection and the frames it sends, passes frames
// to an optional handler for further answers, and lets a test script the
// peer: send a frame, close with a code, drop the connection, stop accepting,
// and drop, duplicate or reorder what it sends (by count or at random).
class FakeWebSocketHub : public QObject {
    Q_OBJECT

public:
    struct Connection {
        QPointer<QWebSocket> socket;
        QUrl url;
        QString token;               // the "access_token" query value
        QList<QJsonObject> received; // the frames that were JSON objects
        bool ended = false;
    };

    // Frames to send back to the socket that sent `frame`.
    using FrameHandler = std::function<QStringList(const QString &frame)>;
    // Whether the server still accepts the token an "auth" frame carries.
    using TokenCheck = std::function<bool(const QString &token)>;

    // Faults drawn for every frame sent whose "type" is in `types` (all frames when empty).
    struct RandomFaults {
        double dropRate = 0;
        double duplicateRate = 0;
        double swapRate = 0; // the frame is held back and sent after the next one
        quint32 seed = 1;
        QSet<QString> types;
    };

    explicit FakeWebSocketHub(QObject *parent = nullptr);
    ~FakeWebSocketHub() override;

    // Listens on 127.0.0.1 (port 0: a free one). Returns the port, 0 on failure.
    quint16 listen(quint16 port);
    quint16 port() const { return _port; }
    // "ws://127.0.0.1:PORT/ws", with the token as "access_token" when one is given.
    QUrl url(const QString &accessToken = QString()) const;
    // Refuses every later connection; port() stays, so clients knock on a closed port.
    void stopListening();
    void setFrameHandler(FrameHandler handler);

    void setAnswersAuth(bool answers) { _answersAuth = answers; }
    void setAnswersPings(bool answers) { _answersPings = answers; }
    // What "auth" is answered with; a refusal carries the reason as "msg" when not empty.
    void setAuthAccepted(bool accepted, const QString &reason = QString());
    // An "auth" whose token fails the check is refused with "token expired".
    void setTokenCheck(TokenCheck check) { _tokenCheck = std::move(check); }

    // Every connection accepted so far, the closed ones included.
    int connectionCount() const { return int(_connections.size()); }
    int openConnectionCount() const;
    Connection &connection(int index) { return *_connections.at(std::size_t(index)); }
    Connection &latest() { return *_connections.back(); }
    QList<QUrl> connectionUrls() const;
    const QStringList &receivedFrames() const { return _received; }
    // The frames of one "type" over all connections, in arrival order per connection.
    QList<QJsonObject> framesOfType(const QString &type) const;

    // Sends to every open connection, faults applied.
    void send(const QString &frame);
    void send(const QJsonObject &frame);

    void closeLatest(int code, const QString &reason);
    // Ends the latest connection without a closing handshake.
    void dropLatest();
    // Ends every connection without a closing handshake.
    void dropConnections();

    void dropNextFrames(int count) { _dropNext += count; }
    void duplicateNextFrames(int count) { _duplicateNext += count; }
    // The next frame is held back and sent right after the one following it.
    void swapNextTwoFrames() { _swapNext = true; }
    void setRandomFaults(const RandomFaults &faults);
    int faultsInjected() const { return _faultsInjected; }
    // Every frame sent that the filter names is lost, before the faults above are drawn.
    using LossFilter = std::function<bool(const QString &frame)>;
    void setLossFilter(LossFilter loses) { _loses = std::move(loses); }

Q_SIGNALS:
    void clientConnected();
    void frameReceived(const QString &frame);

private:
    struct Outgoing {
        bool toEveryone = false;
        QPointer<QWebSocket> to;
        QString frame;
    };
    enum class Fault { none, drop, duplicate, swap };

    void accept(QWebSocket *socket);
    void onFrame(const std::shared_ptr<Connection> &connection, const QString &frame);
    QStringList protocolAnswers(const QJsonObject &frame) const;
    void deliver(const Outgoing &outgoing);
    Fault nextFault(const QString &frame);
    void write(const Outgoing &outgoing);

    QWebSocketServer _server;
    quint16 _port = 0;
    std::vector<std::shared_ptr<Connection>> _connections;
    QStringList _received;
    FrameHandler _handler;
    bool _answersAuth = true;
    bool _answersPings = true;
    bool _authAccepted = true;
    QString _authRefusal;
    TokenCheck _tokenCheck;
    int _dropNext = 0;
    int _duplicateNext = 0;
    bool _swapNext = false;
    std::optional<Outgoing> _heldForSwap;
    std::optional<RandomFaults> _randomFaults;
    LossFilter _loses;
    QRandomGenerator _random;
    int _faultsInjected = 0;
};
