#pragma once

#include "providers/conversations/conversations_notifier.h"
#include "providers/notifications/notifications_notifier.h"

#include <memory>

class PreferencesStore;

// What the conversation list and the notification badge run on in the
// application: the run's chat and notification services, real-time service,
// data layer and chat persistence, and the stored signed-in user's id.
ConversationsNotifier::Services productionConversationsServices(std::shared_ptr<PreferencesStore> preferences);
NotificationsNotifier::Services productionNotificationsServices();
