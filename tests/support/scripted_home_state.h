#pragma once

#include "platform/providers/provider_container.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/notifications/notifications_notifier.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <vector>

// Home-state services whose server answers are whatever the test put in the
// shared value last: the conversation list and the unread notification count.
namespace testing_support {

inline QJsonObject conversationWithUnread(qint64 id, qint64 unread)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("unread_count"), unread}};
}

inline ConversationsNotifier::Services scriptedConversations(std::shared_ptr<QJsonArray> list)
{
    ConversationsNotifier::Services services;
    services.getConversations = [list]() -> QCoro::Task<RawApiResponse> {
        RawApiResponse response;
        response.success = true;
        response.data = QJsonObject{{QStringLiteral("conversations"), *list}};
        co_return response;
    };
    return services;
}

inline NotificationsNotifier::Services scriptedUnreadCount(std::shared_ptr<int> count)
{
    NotificationsNotifier::Services services;
    services.getUnreadCount = [count]() -> QCoro::Task<RawApiResponse> {
        RawApiResponse response;
        response.success = true;
        response.data = QJsonObject{{QStringLiteral("unread_count"), *count}};
        co_return response;
    };
    return services;
}

// The overrides with the conversation list answered from `list`.
inline std::vector<ProviderOverride> withScriptedConversations(std::vector<ProviderOverride> overrides,
                                                               std::shared_ptr<QJsonArray> list)
{
    overrides.push_back(conversationsServicesProvider.overrideWithValue(scriptedConversations(std::move(list))));
    return overrides;
}

} // namespace testing_support
