#pragma once

#include "platform/providers/provider.h"
#include "platform/providers/state_notifier_provider.h"

#include <QList>

struct Conversation;

// The home shell's small shared values; all live for the whole run.

// The selected home tab: 0 feed, 1 discover, 2 messages, 3 me.
extern const StateProvider<int> currentTabIndexProvider;
// Whether the narrow layout shows its bottom bar, compose button and tab headers.
extern const StateProvider<bool> barVisibleProvider;
// The unread messages over every loaded conversation, recomputed on each change of the list.
extern const Provider<int> unreadMessagesCountProvider;
// The unread-notifications badge.
extern const Provider<int> unreadNotificationsCountProvider;

int totalUnreadCount(const QList<Conversation> &conversations);
