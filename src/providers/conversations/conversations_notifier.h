#pragma once

#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"
#include "providers/conversations/conversations_state.h"

// Holds the conversation list the home shell counts unread messages over.
// Loading the list and following the real-time streams belong to the
// messaging state, which takes this class over; until then the list stays at
// its initial value and setConversations is the only way to change it.
class ConversationsNotifier final : public StateNotifier<ConversationsState> {
public:
    ConversationsNotifier();

    void setConversations(QList<Conversation> conversations);
};

extern const StateNotifierProvider<ConversationsNotifier> conversationsProvider;
