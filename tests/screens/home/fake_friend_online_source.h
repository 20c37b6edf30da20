/*
 * Lets a test report a friend as online itself: emitting friendOnlineStream runs the handlers
 * connected through subscription().
 */
#pragma once

#include "screens/home/friend_online_notice.h"

#include <QJsonObject>
#include <QObject>

// Stands in for the real-time service's friend-online signal.
class FakeFriendOnlineSource : public QObject {
    Q_OBJECT
public:
    FriendOnlineSubscription subscription()
    {
        // The returned function keeps a plain pointer to this source, so it must not be called
        // after the source is gone.
        return [this](QObject *receiver, std::function<void(const QJsonObject &)> handler) {
            return connect(this, &FakeFriendOnlineSource::friendOnlineStream, receiver, std::move(handler));
        };
    }

Q_SIGNALS:
    void friendOnlineStream(const QJsonObject &event);
};
