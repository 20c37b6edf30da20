/*
 * Passes follow changes of topics on to the connected listeners.
 */
#include "providers/explore/topic_interaction_notifier.h"

#include <QTimer>

TopicInteractionNotifier &TopicInteractionNotifier::instance()
{
    static TopicInteractionNotifier *hub = new TopicInteractionNotifier; // never disposed
    return *hub;
}

void TopicInteractionNotifier::notifyFollowChanged(const Topic &topic)
{
    // Captures a copy, since the caller's reference may be gone by then.
    QTimer::singleShot(0, this, [this, topic] { Q_EMIT onFollowChanged(topic); });
}
