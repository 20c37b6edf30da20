#pragma once

#include "providers/conversations/conversations_notifier.h"
#include "providers/notifications/notifications_notifier.h"
#include "providers/profile/pending_friend_requests.h"

#include <memory>

class PreferencesStore;

// What the conversation list, the notification badge and the friend-request
// badge run on in the application: the run's chat, notification and friend
// services, real-time service, data layer and chat persistence, and the
// stored signed-in user's id.
ConversationsNotifier::Services productionConversationsServices(std::shared_ptr<PreferencesStore> preferences);
NotificationsNotifier::Services productionNotificationsServices();
PendingFriendRequestsNotifier::Services productionPendingFriendRequestsServices();
