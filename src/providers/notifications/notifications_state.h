#pragma once

#include "models/app_notification.h"

#include <QList>
#include <QString>

#include <optional>

// The notification list and the unread badge.
struct NotificationsState {
    QList<AppNotification> notifications;
    int page = 1; // the next page to ask for
    bool hasMore = true;
    bool isLoading = false;
    bool isInitialLoading = true; // nothing shown yet
    int unreadCount = 0;
    std::optional<QString> error;

    static const NotificationsState &initial();

    // An absent argument keeps the old value; clearError wins over error.
    struct Changes {
        std::optional<QList<AppNotification>> notifications{};
        std::optional<int> page{};
        std::optional<bool> hasMore{};
        std::optional<bool> isLoading{};
        std::optional<bool> isInitialLoading{};
        std::optional<int> unreadCount{};
        std::optional<QString> error{};
        bool clearError = false;
    };
    NotificationsState copyWith(Changes changes) const;
};
