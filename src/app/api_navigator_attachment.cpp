/*
 * Links the API client's global navigator key to one navigator: the attachment owns a bridge,
 * registers it on construction and takes the same one off on destruction.
 */
#include "app/api_navigator_attachment.h"

#include "platform/ui/navigation/navigator.h"
#include "services/api/api_client.h"

#include <QPointer>

namespace {

class NavigatorBridge final : public NavigatorHandle {
public:
    explicit NavigatorBridge(Navigator *navigator) : _navigator(navigator) {}

    void pushNamed(const QString &route) override
    {
        if (_navigator)
            _navigator->pushNamed(route);
    }

    void pushNamedAndRemoveAll(const QString &route) override
    {
        if (_navigator)
            _navigator->pushNamedAndRemoveUntil(route, {});
    }

    void pop() override
    {
        if (_navigator)
            _navigator->pop();
    }

private:
    // Becomes null when the navigator is destroyed, so later calls through the key do nothing.
    QPointer<Navigator> _navigator;
};

} // namespace

ApiNavigatorAttachment::ApiNavigatorAttachment(Navigator *navigator)
    : _handle(std::make_unique<NavigatorBridge>(navigator))
{
    ApiClient::navigatorKey().attach(_handle.get());
}

ApiNavigatorAttachment::~ApiNavigatorAttachment()
{
    // Runs before _handle is freed, while the pointer is still valid.
    ApiClient::navigatorKey().detach(_handle.get());
}
