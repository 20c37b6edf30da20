#include "providers/conversations/conversations_notifier.h"

ConversationsNotifier::ConversationsNotifier() : StateNotifier<ConversationsState>(ConversationsState{}) {}

void ConversationsNotifier::setConversations(QList<Conversation> conversations)
{
    setState(state().copyWith(std::move(conversations), false, std::nullopt, true));
}

const StateNotifierProvider<ConversationsNotifier> conversationsProvider([](Ref &) {
    return std::make_unique<ConversationsNotifier>();
});
