/*
 * Uses an event filter, owned by the watched object, to call back once a container can be found at
 * that object or above it.
 */
#include "platform/providers/container_attachment.h"

#include "platform/providers/provider_container.h"

#include <QEvent>
#include <QPointer>

namespace {

// Watches the object's own events; lives as its child, so it goes with it.
class ContainerAttachment : public QObject {
public:
    ContainerAttachment(QObject *object, std::function<void(ProviderContainer &)> attach)
        : QObject(object), _attach(std::move(attach))
    {
        object->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && !_attached && ProviderContainer::mayReachContainer(*event)) {
            if (ProviderContainer *container = ProviderContainer::of(watched)) {
                // Set before the call, so an event caused by `attach` does not run it again. The
                // QPointer turns null when the container goes, which arms the filter anew.
                _attached = container;
                _attach(*container);
            }
        }
        return false;
    }

private:
    std::function<void(ProviderContainer &)> _attach;
    QPointer<ProviderContainer> _attached;
};

} // namespace

void attachWhenContainerReached(QObject *object, std::function<void(ProviderContainer &)> attach)
{
    new ContainerAttachment(object, std::move(attach));
}
