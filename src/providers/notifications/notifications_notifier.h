#pragma once

#include "platform/async/clock.h"
#include "platform/providers/provider.h"
#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"
#include "providers/notifications/notifications_state.h"
#include "services/api/api_response.h"
#include "services/cache/kept_value.h"
#include "services/realtime/shared_operation.h"

#include <QJsonObject>
#include <QList>
#include <QMetaObject>

#include <functional>
#include <optional>

#include <qcorotask.h>

class DataLayer;
class WebSocketService;

// The signed-in user's in-app notifications: the list the notifications tab
// shows, the next page to ask for and the unread count the badges show. Fills
// the list from the cache at once, pages it from the server, follows the
// real-time notification frames, marks single notifications read and forgets
// everything at sign-out. Notifications of the type "message" are never kept.
// The count is the server's: asked again after every reconnect of the channel
// and after every change whose frame or answer did not carry it, and kept for
// a start without the server. UI thread only. Loads never throw: a failed one ends the loading flags and
// sets the error; cache reads and writes are best effort.
class NotificationsNotifier final : public StateNotifier<NotificationsState> {
    Q_OBJECT

public:
    // An empty part does nothing: without the run's wiring nothing is read or followed.
    struct Services {
        std::function<QCoro::Task<RawApiResponse>(int page)> getNotifications;
        std::function<QCoro::Task<RawApiResponse>()> getUnreadCount;
        // Drops a count getUnreadCount kept from before a change, so that the next one is the server's.
        std::function<void()> forgetUnreadCount;
        std::function<QCoro::Task<RawApiResponse>(qint64 id)> markRead;
        WebSocketService *webSocket = nullptr;
        DataLayer *dataLayer = nullptr;
        Clock *clock = &Clock::system();
    };

    static constexpr int pageSize = 20;
    static constexpr qint64 listTtlSeconds = 600;
    static const QString firstPageKey; // "notif:list:1"
    static const QString keptCountKey; // the server's last count, kept without expiry

    explicit NotificationsNotifier(Services services);

    // `refresh` starts again from page 1; otherwise the next page is appended,
    // leaving out notifications already in the list. Completes once the state
    // has been updated.
    QCoro::Task<> loadNotifications(bool refresh = false);
    // Marks one notification read on the server and, once it agreed, here.
    QCoro::Task<> markAsRead(qint64 id);
    // Completes when the count was read (or the read failed); concurrent
    // callers share one request.
    QCoro::Task<> refreshUnreadCount();

    // Drops every friend-request notification from the list (the unread count
    // stays): once a request was answered, its notifications are settled.
    void removeByType();
    // The users the signed-in user blocked: what they sent leaves the list now
    // and stays out of every page and frame that comes later.
    void hideNotificationsFrom(QSet<qint64> senderIds);

    void dispose() override;

private:
    QCoro::Task<> _loadCached();
    void showRestored(const std::optional<QList<AppNotification>> &restored, std::optional<int> keptCount);
    void _onWsNotification(const QJsonObject &event);
    void onReadElsewhere(const QJsonObject &event);
    void onNewNotification(const QJsonObject &event);
    QCoro::Task<> _performUnreadCountRefresh();
    // A count the count request answered: shown, kept, and the list follows a change it tells of.
    void takeServerCount(int count);
    // A count the server sent, kept for a start without it.
    void noteServerCount(int count);
    void askServerCount(const QString &why);
    void _reset();
    // The list without what hidden senders sent.
    QList<AppNotification> shown(QList<AppNotification> notifications) const;

    void onDataChange(const QString &key);
    // Keeps the whole list under the first page's key; not awaited, failures ignored.
    void storeList(const QList<AppNotification> &notifications, bool thenInvalidate = false);

    Services _services;
    bool _restoring = false;
    QSet<qint64> _hiddenSenderIds;
    SharedOperation _unreadRefresh;
    bool _freshCountWanted = false; // the next count read must not be an answer kept from before
    bool _serverCounted = false;    // the count shown came from the server in this session
    quint64 _serverCounts = 0;      // counts the server sent so far: an older answer is dropped
    KeptValue _keptCount;
    QList<QMetaObject::Connection> _subscriptions;
};

// The run's wiring: start-up overrides it with the notification service, the
// real-time service and the data layer. Without the override nothing is read.
extern const Provider<NotificationsNotifier::Services> notificationsServicesProvider;

extern const StateNotifierProvider<NotificationsNotifier> notificationsProvider;
