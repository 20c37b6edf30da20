#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QSocketNotifier;

// A listening socket at a path of the file system, for processes of the same
// account on this machine (the socket file takes the rights of the folder it
// lies in). Each connection sends one message and closes its sending side;
// the server answers it with one byte once the message has been handed on.
// Plain system calls keep the network library out of the programs that use it.
// UI thread only: the sockets are watched by the thread's event loop.
class LocalSocketServer : public QObject {
    Q_OBJECT
public:
    // Listens at the path, replacing a socket file left there by a process that
    // ended without removing it; null when the socket cannot be made.
    static std::unique_ptr<LocalSocketServer> listen(const QString &path);
    // answered: the server took the message; nobodyListens: no server at the path; dropped: the server
    // closed the connection without an answer (it stopped listening meanwhile); unanswered: it gave no
    // answer within the wait.
    enum class Delivery { answered, nobodyListens, dropped, unanswered };
    // Sends the message to the server at the path and waits at most `wait` for its answer.
    static Delivery send(const QString &path, const QByteArray &message, std::chrono::milliseconds wait);

    ~LocalSocketServer() override;

Q_SIGNALS:
    void received(const QByteArray &message);

private:
    LocalSocketServer(QString path, int listener);
    void acceptConnections();

    QString _path;
    int _listener;
    QSocketNotifier *_notifier;
};
