#pragma once

#include "platform/network/network_module.h"

#include <QObject>

// The network module's entry: the client loads this library on its first request, socket, picture or
// network check.
class QtNetworkModule final : public QObject, public NetworkModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KarvoNetworkModule_iid)
    Q_INTERFACES(NetworkModule)
public:
    std::unique_ptr<HttpTransport> createHttpTransport() override;
    WebSocketLink *createWebSocketLink(QObject *parent) override;
    std::unique_ptr<ImageFetcher> createImageFetcher() override;
    bool watchReachability(QObject *context, std::function<void(NetworkReachability)> listener) override;
};
