/*
 * Carries one message per connection over a Unix stream socket. The sender connects, writes, shuts
 * down its sending side and waits for one byte; the server gives each sender a Connection, which
 * gathers bytes until end of stream, passes them on to received and writes that byte back. The
 * server's sockets are non-blocking: notifiers wake it, and it accepts or reads until nothing is
 * left. The sending side uses a blocking socket instead.
 */
#include "platform/system/local_socket_server.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A message is a few arguments; anything longer is not one of ours.
constexpr qsizetype maxMessageSize = 64 * 1024;
constexpr char answer = '\1';

std::optional<sockaddr_un> addressOf(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // sun_path needs room for a closing zero, which the zeroed struct supplies: with 108 bytes, as
    // on Linux, a name may take 107. The encoded bytes count, not the characters of the QString.
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return address;
}

// send may take only part of the bytes, so it is repeated from where it stopped. MSG_NOSIGNAL
// turns a peer that has gone into a plain failure instead of a SIGPIPE.
bool writeAll(int socket, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

LocalSocketServer::Delivery awaitAnswer(int socket, std::chrono::milliseconds wait)
{
    pollfd watched{socket, POLLIN, 0};
    int ready = 0;
    do
        ready = ::poll(&watched, 1, int(wait.count()));
    while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return LocalSocketServer::Delivery::unanswered;
    char byte = 0;
    return ready == 1 && ::recv(socket, &byte, 1, 0) == 1 && byte == answer ? LocalSocketServer::Delivery::answered
                                                                            : LocalSocketServer::Delivery::dropped;
}

// One accepted connection: collects the message until the sender closes its
// side, then hands it on and answers. Closes its socket when it goes.
class Connection : public QObject {
public:
    Connection(int socket, LocalSocketServer *server, std::function<void(const QByteArray &)> deliver)
        : QObject(server), _socket(socket), _notifier(socket, QSocketNotifier::Read), _deliver(std::move(deliver))
    {
        connect(&_notifier, &QSocketNotifier::activated, this, &Connection::readAvailable);
    }
    ~Connection() override { ::close(_socket); }

private:
    void readAvailable()
    {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(_socket, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // A message of exactly 65536 bytes still passes; one byte more ends the connection
            // undelivered.
            if (n > 0 && _message.size() + n <= maxMessageSize) {
                _message.append(chunk, n);
                continue;
            }
            // Only end of stream means a whole message. After an error or an oversized message the
            // socket closes without the answer byte, which the sender sees as dropped.
            finish(n == 0);
            return;
        }
    }

    void finish(bool complete)
    {
        // A socket at end of stream stays readable, so the notifier would keep firing until the
        // deferred deletion.
        _notifier.setEnabled(false);
        if (complete) {
            _deliver(_message);
            writeAll(_socket, QByteArray(1, answer));
        }
        // Deferred because this runs inside a signal of _notifier, a member that would be
        // destroyed with the object.
        deleteLater();
    }

    int _socket;
    QSocketNotifier _notifier;
    std::function<void(const QByteArray &)> _deliver;
    QByteArray _message;
};

} // namespace

std::unique_ptr<LocalSocketServer> LocalSocketServer::listen(const QString &path)
{
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address)
        return nullptr;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return nullptr;
    ::unlink(address->sun_path);
    // bind refuses a path that exists, hence the unlink before it. That unlink does not ask
    // whether a server still listens there, so the caller must already own the path.
    if (::bind(listener, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0
        || ::listen(listener, SOMAXCONN) != 0) {
        ::close(listener);
        return nullptr;
    }
    return std::unique_ptr<LocalSocketServer>(new LocalSocketServer(path, listener));
}

LocalSocketServer::Delivery LocalSocketServer::send(const QString &path, const QByteArray &message,
                                                    std::chrono::milliseconds wait)
{
    const std::optional<sockaddr_un> address = addressOf(path);
    const int socket = address ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    if (socket < 0)
        return Delivery::nobodyListens;
    Delivery delivery = Delivery::nobodyListens;
    // The shutdown marks the end of the message; without it the server would go on reading and not
    // answer.
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) == 0)
        delivery = writeAll(socket, message) && ::shutdown(socket, SHUT_WR) == 0 ? awaitAnswer(socket, wait)
                                                                                 : Delivery::dropped;
    ::close(socket);
    return delivery;
}

LocalSocketServer::LocalSocketServer(QString path, int listener)
    : _path(std::move(path)), _listener(listener), _notifier(new QSocketNotifier(listener, QSocketNotifier::Read, this))
{
    connect(_notifier, &QSocketNotifier::activated, this, &LocalSocketServer::acceptConnections);
}

LocalSocketServer::~LocalSocketServer()
{
    // Goes before the descriptor is closed, so that the event loop does not watch a closed one.
    delete _notifier;
    ::close(_listener);
    ::unlink(QFile::encodeName(_path).constData());
}

void LocalSocketServer::acceptConnections()
{
    for (;;) {
        const int connection = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0 && errno == EINTR)
            continue;
        if (connection < 0)
            return;
        // A child of the server, so it goes with it unless it finishes first and deletes itself.
        new Connection(connection, this, [this](const QByteArray &message) { Q_EMIT received(message); });
    }
}
