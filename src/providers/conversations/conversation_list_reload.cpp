/*
 * Hands out a function that captures the container, not the Ref, and looks the conversations
 * notifier up at each call before starting its load detached.
 */
#include "providers/conversations/conversation_list_reload.h"

#include "platform/async/task_helpers.h"
#include "providers/conversations/conversations_notifier.h"

const Provider<std::function<void()>> conversationListReloadProvider([](Ref &ref) {
    ProviderContainer *container = &ref.container();
    return std::function<void()>([container] {
        startDetached(container->readNotifier(conversationsProvider).loadConversations(),
                      QStringLiteral("conversation list reload"));
    });
});
