#include "config/build_config.h"
#include "platform/async/clock.h"
#include "platform/http/http_exception.h"
#include "platform/http/http_transport.h"
#include "platform/modules/client_module_file.h"
#include "platform/network/image_fetcher.h"
#include "platform/network/loopback_address.h"
#include "platform/network/network_module.h"
#include "platform/network/web_socket_link.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"
#include "support/unloadable_module_folders.h"

#include <QFile>
#include <QObject>

#include <gtest/gtest.h>

namespace {

// Without its network module (none in the folder, or a file there that is no library) the client runs on as if
// it had no network: a request fails as a connection failure, a socket's opening fails, there is no picture
// fetcher, and no network information (so the machine counts as online).
TEST(NetworkModule, AMissingModuleFailsEveryRequestAndSocketAsUnconnected)
{
    testing_support::forEachUnloadableModuleFolder(QStringLiteral(KARVO_NETWORK_MODULE_FILE),
                                                   [](const QString &folder, const QString &file) {
        const LoadedNetworkModule missing = LoadedNetworkModule::load(folder);
        EXPECT_FALSE(missing.isLoaded());
        EXPECT_TRUE(missing.error().contains(file)) << missing.error().toStdString();

        HttpTransport::Prepared request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:9/api/ping"));
        request.request.path = QStringLiteral("/ping");
        try {
            testing_support::await(missing.createHttpTransport()->run(Clock::system(), request));
            ADD_FAILURE() << "a request went out without a module";
        } catch (const HttpException &error) {
            EXPECT_EQ(error.kind(), HttpErrorKind::ConnectionError);
        }

        QObject owner;
        WebSocketLink *link = missing.createWebSocketLink(&owner);
        std::optional<QString> ended;
        bool connected = false;
        WebSocketLink::Handlers handlers;
        handlers.connected = [&] { connected = true; };
        handlers.disconnected = [&](const QString &name) { ended = name; };
        link->open(QUrl(QStringLiteral("ws://127.0.0.1:9/ws")), handlers);
        ASSERT_TRUE(testing_support::waitUntil([&] { return ended.has_value(); }));
        EXPECT_FALSE(connected);
        EXPECT_EQ(*ended, QStringLiteral("NetworkModuleUnavailable"));

        EXPECT_EQ(missing.createImageFetcher(), nullptr);
        EXPECT_FALSE(missing.watchReachability(&owner, [](NetworkReachability) {}));
    });
}

// The application's module is found beside the program, in the same place relative to it as in an install, and
// the client's requests go through it.
TEST(NetworkModule, TheApplicationsModuleLoadsFromBesideTheProgram)
{
    const LoadedNetworkModule &module = LoadedNetworkModule::application();
    EXPECT_TRUE(module.isLoaded()) << module.error().toStdString();
    EXPECT_TRUE(QFile::exists(ClientModuleFile::applicationFolder() + QStringLiteral("/")
                              + QStringLiteral(KARVO_NETWORK_MODULE_FILE)));
    EXPECT_NE(module.createImageFetcher(), nullptr);
}

TEST(LoopbackAddress, OnlyNumericAddressesOfThisMachineCount)
{
    const std::pair<const char *, bool> cases[] = {
        {"127.0.0.1", true},
        {"127.200.3.4", true},
        {"::1", true},
        {"[::1]", true},
        {"0:0:0:0:0:0:0:1", true},
        {"::ffff:127.0.0.1", true},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"::2", false},
        {"::ffff:10.0.0.1", false},
        {"localhost", false},
        {"127.0.0.1.example.com", false},
        {"", false},
        {"１２７.0.0.1", false},
    };
    for (const auto &[host, loopback] : cases)
        EXPECT_EQ(isLoopbackAddress(QString::fromUtf8(host)), loopback) << host;
}

} // namespace
