#include "providers/blocking/block_cleanup_hooks.h"

#include "platform/providers/provider_container.h"
#include "providers/comments/comment_notifier.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/feed/feed_notifier.h"
#include "providers/feed/post_interaction_notifier.h"
#include "providers/messages/messages_notifier.h"

// The timeline, the comment sections, the conversation list and the message
// state register their steps here as each of them lands.
const Provider<BlockCleanupHooks> blockCleanupHooksProvider([](Ref &) {
    BlockCleanupHooks hooks;
    // The timeline drops the user's posts from both tracks and their caches;
    // every other list of posts follows the hub.
    hooks.removeFeedPostsByUser = [](ProviderContainer &container, qint64 userId) {
        PostInteractionNotifier::instance().notifyAuthorBlocked(userId);
        return container.readNotifier(feedProvider).removePostsByUser(userId);
    };
    hooks.removeCommentsByUser = [](ProviderContainer &, qint64 userId) {
        CommentNotifier::removeUserFromActiveSections(userId);
    };
    hooks.removeDirectConversationsWithUser = [](ProviderContainer &container, qint64 userId) {
        return container.readNotifier(conversationsProvider).removeDirectConversationsWithUser(userId);
    };
    hooks.invalidateConversationMessages = [](ProviderContainer &container, qint64 conversationId) {
        container.invalidate(messagesProvider(conversationId));
    };
    hooks.reloadFeedAfterUnblock = [](ProviderContainer &container) {
        return container.readNotifier(feedProvider).reloadAfterUnblock();
    };
    return hooks;
});
