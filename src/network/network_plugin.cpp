/*
 * Makes the Qt-backed network objects the client asks for and reports reachability to it. The
 * transport and the fetcher pass to the caller by unique_ptr, while a socket link belongs to its
 * parent object. The reachability watch translates Qt's states into the client's own before the
 * listener sees them.
 */
#include "network/network_plugin.h"

#include "network/qt_http_transport.h"
#include "network/qt_image_fetcher.h"
#include "network/qt_web_socket_link.h"

#include <QNetworkInformation>

namespace {

NetworkReachability reachabilityOf(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Disconnected:
        return NetworkReachability::Disconnected;
    case QNetworkInformation::Reachability::Local:
        return NetworkReachability::Local;
    case QNetworkInformation::Reachability::Site:
        return NetworkReachability::Site;
    case QNetworkInformation::Reachability::Online:
        return NetworkReachability::Online;
    // With no default case, a value outside the enumerators also ends up as Unknown.
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return NetworkReachability::Unknown;
}

} // namespace

std::unique_ptr<HttpTransport> QtNetworkModule::createHttpTransport()
{
    return std::make_unique<QtHttpTransport>();
}

WebSocketLink *QtNetworkModule::createWebSocketLink(QObject *parent)
{
    return new QtWebSocketLink(parent);
}

std::unique_ptr<ImageFetcher> QtNetworkModule::createImageFetcher()
{
    return std::make_unique<QtImageFetcher>();
}

bool QtNetworkModule::watchReachability(QObject *context, std::function<void(NetworkReachability)> listener)
{
    // On false the listener has not been called and nothing is connected.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)
        || !QNetworkInformation::instance())
        return false;
    QNetworkInformation *info = QNetworkInformation::instance();
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, context,
                     [listener](QNetworkInformation::Reachability reachability) {
        listener(reachabilityOf(reachability));
    });
    // The signal tells only of changes, so the present state is delivered here, before the method
    // returns.
    listener(reachabilityOf(info->reachability()));
    return true;
}
