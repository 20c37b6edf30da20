#pragma once

#include "platform/providers/provider.h"
#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"
#include "providers/notifications/notifications_state.h"
#include "services/api/api_response.h"
#include "services/realtime/shared_operation.h"

#include <QMetaObject>

#include <functional>

#include <qcorotask.h>

class DataLayer;

// The notification state of the signed-in user. So far it keeps the unread
// count the badges show: re-read from the server on request, one request
// shared by concurrent callers, and reset to the initial state at sign-out.
// UI thread only; a failed refresh leaves the state as it was.
class NotificationsNotifier final : public StateNotifier<NotificationsState> {
    Q_OBJECT

public:
    // An empty part does nothing: without the run's wiring no count is read.
    struct Services {
        std::function<QCoro::Task<RawApiResponse>()> getUnreadCount;
        DataLayer *dataLayer = nullptr;
    };

    explicit NotificationsNotifier(Services services);

    // Completes when the count was read (or the read failed).
    QCoro::Task<> refreshUnreadCount();

    // Drops every friend-request notification from the list (the unread count
    // stays): once a request was answered, its notifications are settled.
    void removeByType();

    void dispose() override;

private:
    QCoro::Task<> _performUnreadCountRefresh();
    void _reset();

    Services _services;
    SharedOperation _unreadRefresh;
    QMetaObject::Connection _changes;
};

// The run's wiring: start-up overrides it with the notification service and
// the data layer. Without the override nothing is read.
extern const Provider<NotificationsNotifier::Services> notificationsServicesProvider;

extern const StateNotifierProvider<NotificationsNotifier> notificationsProvider;
