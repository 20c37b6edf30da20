#include "platform/network/network_module.h"

#include "config/build_config.h"
#include "platform/http/http_exception.h"
#include "platform/http/http_transport.h"
#include "platform/network/image_fetcher.h"
#include "platform/network/web_socket_link.h"

#include <QObject>
#include <QTimer>

namespace {

// Stands in for the module's transport where the module is missing: every request fails as unconnected.
class UnavailableHttpTransport final : public HttpTransport {
public:
    QCoro::Task<HttpResponse> run(Clock &, Prepared prepared) override
    {
        throw HttpException(HttpErrorKind::ConnectionError, prepared.request);
        co_return HttpResponse{};
    }
};

// Stands in for the module's socket where the module is missing: every opening fails on the next turn of the
// event loop, as a refused connection would.
class UnavailableWebSocketLink final : public QObject, public WebSocketLink {
public:
    explicit UnavailableWebSocketLink(QObject *parent) : QObject(parent) {}

    void open(const QUrl &, Handlers handlers) override
    {
        QTimer::singleShot(0, this, [handlers = std::move(handlers)] {
            if (handlers.disconnected)
                handlers.disconnected(QStringLiteral("NetworkModuleUnavailable"));
        });
    }
    void sendText(const QString &) override {}
    int closeCode() const override { return 1006; }
    QString closeReason() const override { return {}; }
    void retire(Clock &, std::chrono::milliseconds) override { deleteLater(); }
};

} // namespace

LoadedNetworkModule LoadedNetworkModule::load(const QString &folder)
{
    return loadFrom(folder, QStringLiteral(KARVO_NETWORK_MODULE_FILE), QStringLiteral("network module"));
}

std::unique_ptr<HttpTransport> LoadedNetworkModule::createHttpTransport() const
{
    if (!module())
        return std::make_unique<UnavailableHttpTransport>();
    return module()->createHttpTransport();
}

WebSocketLink *LoadedNetworkModule::createWebSocketLink(QObject *parent) const
{
    if (!module())
        return new UnavailableWebSocketLink(parent);
    return module()->createWebSocketLink(parent);
}

std::unique_ptr<ImageFetcher> LoadedNetworkModule::createImageFetcher() const
{
    if (!module())
        return nullptr;
    return module()->createImageFetcher();
}

bool LoadedNetworkModule::watchReachability(QObject *context, std::function<void(NetworkReachability)> listener) const
{
    return module() && module()->watchReachability(context, std::move(listener));
}
