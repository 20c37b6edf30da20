#pragma once

#include "services/api/api_response.h"

#include <QJsonObject>

#include <memory>

#include <qcorotask.h>

class ApiClient;

// In-app notifications, their unread count and the user's notification settings.
class NotificationService {
public:
    explicit NotificationService(ApiClient &api) : _api(api) {}

    static NotificationService &instance();
    ApiClient &apiClient() const { return _api; }

    QCoro::Task<RawApiResponse> getNotifications(int page);
    QCoro::Task<RawApiResponse> getUnreadCount();
    // The next getUnreadCount() asks the server, not the answer kept from before a change.
    void forgetUnreadCount();
    QCoro::Task<RawApiResponse> markRead(qint64 notificationId);
    QCoro::Task<RawApiResponse> getSettings();
    QCoro::Task<RawApiResponse> updateSettings(QJsonObject settings);

private:
    ApiClient &_api;

    static inline std::unique_ptr<NotificationService> _i;
};
