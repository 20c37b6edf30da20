#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

#include <qcorotask.h>

class DataLayer;

// Connects the handler to the real-time "friend_online" events for as long as
// the receiver lives; answers the connection.
using FriendOnlineSubscription =
    std::function<QMetaObject::Connection(QObject *receiver, std::function<void(const QJsonObject &)> handler)>;

// Announces friends who come online with a short floating notice over the
// screen, by the name the cached friend list gives them. It never asks the
// server: an unknown friend is not announced.
class FriendOnlineNotice : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds duration{3000};

    FriendOnlineNotice(QWidget *screen, DataLayer &dataLayer);

    // Announces every event the subscription delivers from now on; an empty one delivers none.
    void listen(const FriendOnlineSubscription &subscribe);

    // One real-time "friend_online" event's data, holding "user_id".
    void onFriendOnline(const QJsonObject &event);

    // The friend's display name (or user name) from the cached friend list; none when unknown.
    static QCoro::Task<std::optional<QString>> cachedFriendName(DataLayer &dataLayer, QJsonValue userId);

private:
    static QCoro::Task<> announce(QPointer<FriendOnlineNotice> self, QJsonValue userId);

    QPointer<QWidget> _screen;
    DataLayer &_dataLayer;
};
