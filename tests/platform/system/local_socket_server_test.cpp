#include "platform/system/local_socket_server.h"

#include "support/bound_socket.h"

#include <QTemporaryDir>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

using testing_support::boundSocket;

namespace {

using Delivery = LocalSocketServer::Delivery;

// What a sender learns from each way a server can fail it: a later start waits
// for a server that is not there or went while it asked, and gives up on one
// that is there and keeps silent.
TEST(LocalSocketServer, ASenderTellsAMissingOrGoneServerFromASilentOne)
{
    enum class Server { none, deadSocket, closesWithoutAnswer, neverAccepts };
    const struct {
        const char *name;
        Server server;
        Delivery delivery;
    } cases[] = {
        {"no socket", Server::none, Delivery::nobodyListens},
        {"a socket nobody listens on", Server::deadSocket, Delivery::nobodyListens},
        {"a server that closes the connection without an answer", Server::closesWithoutAnswer, Delivery::dropped},
        {"a server that never takes the connection", Server::neverAccepts, Delivery::unanswered},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("socket"));
        const int listener = c.server == Server::none ? -1 : boundSocket(path);
        ASSERT_EQ(listener >= 0, c.server != Server::none);
        if (c.server == Server::deadSocket) {
            ::close(listener);
        } else if (listener >= 0) {
            ASSERT_EQ(::listen(listener, 4), 0);
        }

        std::future<Delivery> sending = std::async(std::launch::async, [path] {
            return LocalSocketServer::send(path, "message", std::chrono::milliseconds(300));
        });
        if (c.server == Server::closesWithoutAnswer) {
            // It reads the whole message, then goes without a word.
            const int connection = ::accept(listener, nullptr, nullptr);
            ASSERT_GE(connection, 0);
            char chunk[64];
            while (::recv(connection, chunk, sizeof chunk, 0) > 0) {
            }
            ::close(connection);
        }
        EXPECT_EQ(sending.get(), c.delivery);
        if (listener >= 0 && c.server != Server::deadSocket)
            ::close(listener);
    }
}

} // namespace
