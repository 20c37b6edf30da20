#pragma once

#include "platform/modules/loaded_client_module.h"
#include "platform/network/network_reachability.h"

#include <QString>
#include <QtPlugin>

#include <functional>
#include <memory>

class HttpTransport;
class ImageFetcher;
class QObject;
class WebSocketLink;

// What the network module offers: everything that needs Qt Network. The module is a library of its own, loaded
// by the first request, socket, picture or network check, so that the network stack (its proxy and
// authentication libraries included) costs nothing before the first window.
class NetworkModule {
public:
    virtual ~NetworkModule() = default;

    virtual std::unique_ptr<HttpTransport> createHttpTransport() = 0;
    // Owned by `parent`.
    virtual WebSocketLink *createWebSocketLink(QObject *parent) = 0;
    // Fetches pictures over HTTP(S) with a time and a size limit; redirects only where they stay as safe.
    virtual std::unique_ptr<ImageFetcher> createImageFetcher() = 0;
    // Hands `listener` the system's reachability now and on every change, for as long as `context` lives.
    // False where the system has no network information backend.
    virtual bool watchReachability(QObject *context, std::function<void(NetworkReachability)> listener) = 0;
};

#define KarvoNetworkModule_iid "app.karvo.client.NetworkModule/1"
Q_DECLARE_INTERFACE(NetworkModule, KarvoNetworkModule_iid)

// The network module as found in one folder, or why it could not be loaded. Without it every request and
// socket fails as a connection failure would, pictures fail, and the machine counts as online.
class LoadedNetworkModule : public LoadedClientModule<LoadedNetworkModule, NetworkModule> {
public:
    // The module's file in `folder`, loaded once per process; nothing else is searched.
    static LoadedNetworkModule load(const QString &folder);

    std::unique_ptr<HttpTransport> createHttpTransport() const;
    WebSocketLink *createWebSocketLink(QObject *parent) const;
    std::unique_ptr<ImageFetcher> createImageFetcher() const;
    bool watchReachability(QObject *context, std::function<void(NetworkReachability)> listener) const;
};
