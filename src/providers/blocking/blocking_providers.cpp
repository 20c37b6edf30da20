/*
 * Wires blocking into the rest of the client. The coordinator's steps mark a user as blocked, run
 * the registered hooks and drop the user's profile, while an unblock reported by the notifier
 * refreshes what the block had emptied. Between the two stands the blocked-users notifier: each of
 * its state changes passes the current ids to the comment sections and the home lists. The
 * container pointer is shared by all these callbacks.
 */
#include "providers/blocking/blocking_providers.h"

#include "platform/async/task_helpers.h"
#include "platform/providers/provider_container.h"
#include "providers/auth/account_scope.h"
#include "providers/blocking/block_cleanup_hooks.h"
#include "providers/blocking/blocked_user_profile_cache.h"
#include "providers/comments/comment_notifier.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/feed/feed_notifier.h"
#include "providers/notifications/notifications_notifier.h"
#include "providers/profile/friendship_notifier.h"
#include "providers/profile/profile_notifier.h"
#include "services/api/social/block_service.h"

namespace {

QCoro::Task<> dropUserProfile(ProviderContainer *container, qint64 userId)
{
    container->invalidate(profileProvider(userId));
    container->readNotifier(friendshipProvider).noteBlocked(userId);
    // A blocked list already read learns of the block made elsewhere.
    if (container->isBuilt(blockedUsersProvider))
        startDetached(container->readNotifier(blockedUsersProvider).load(), QStringLiteral("blocked users reload"));
    // Awaited, unlike the reload above, so this step ends once the cached keys are dropped, while
    // the blocked list may still be loading.
    auto invalidating = invalidateBlockedUserProfileCache(userId);
    co_await std::move(invalidating);
}

// What an unblock changes elsewhere: the user's profile, the timeline and the
// conversation list, which the block had removed the user's chats from.
void afterUnblock(ProviderContainer *container, qint64 userId)
{
    container->invalidate(profileProvider(userId));
    // The hook may be empty, in which case the timeline is left as it is.
    if (const auto reload = container->read(blockCleanupHooksProvider).reloadFeedAfterUnblock)
        startDetached(reload(*container), QStringLiteral("feed after unblock"));
    // The isBuilt test keeps readNotifier from creating a conversation list just to refresh it.
    if (container->isBuilt(conversationsProvider))
        startDetached(container->readNotifier(conversationsProvider).loadConversations(),
                      QStringLiteral("conversations after unblock"));
}

// The home lists and the comment sections leave out what blocked users sent;
// built ones learn every change of the block list, new ones read it when they
// are made.
void hideBlockedInHomeLists(ProviderContainer *container, const QSet<qint64> &blocked)
{
    // A static call that does not go through the container, so no isBuilt test applies here.
    CommentNotifier::hideInActiveSections(blocked);
    if (container->isBuilt(feedProvider))
        container->readNotifier(feedProvider).hidePostsFrom(blocked);
    if (container->isBuilt(conversationsProvider))
        container->readNotifier(conversationsProvider).hideConversationsWith(blocked);
    if (container->isBuilt(notificationsProvider))
        container->readNotifier(notificationsProvider).hideNotificationsFrom(blocked);
}

// The registered steps, bound to the container they reach their state through.
BlockCoordinator::Steps stepsOver(ProviderContainer *container, const BlockCleanupHooks &hooks)
{
    // Hooks are copied into their lambdas, so the steps do not depend on `hooks` after this
    // returns; the container is held as a raw pointer and must stay valid for as long as the steps
    // are used. An empty hook leaves its step unset.
    BlockCoordinator::Steps steps;
    // Has no isBuilt test: the first block may create the notifier, and with it start its first
    // load.
    steps.noteBlocked = [container](qint64 userId) {
        container->readNotifier(blockedUsersProvider).noteBlocked(userId);
    };
    if (const auto hook = hooks.removeFeedPostsByUser)
        steps.removeFeedPostsByUser = [container, hook](qint64 userId) { return hook(*container, userId); };
    if (const auto hook = hooks.removeCommentsByUser)
        steps.removeCommentsByUser = [container, hook](qint64 userId) { hook(*container, userId); };
    if (const auto hook = hooks.removeDirectConversationsWithUser)
        steps.removeDirectConversationsWithUser = [container, hook](qint64 userId) { return hook(*container, userId); };
    if (const auto hook = hooks.invalidateConversationMessages)
        steps.invalidateConversationMessages = [container, hook](qint64 conversationId) {
            hook(*container, conversationId);
        };
    steps.invalidateUserProfile = [container](qint64 userId) { return dropUserProfile(container, userId); };
    return steps;
}

} // namespace

const Provider<BlockApi *> blockApiProvider([](Ref &) -> BlockApi * { return &BlockService::instance(); });

const StateNotifierProvider<BlockedUsersNotifier> blockedUsersProvider([](Ref &ref) {
    BlockApi *api = ref.watch(blockApiProvider);
    disposeWhenAccountChanges(ref);
    // Taken out of `ref` because the callbacks below run after this function has returned.
    ProviderContainer *container = &ref.container();
    auto notifier =
        std::make_unique<BlockedUsersNotifier>(*api, [container](qint64 userId) { afterUnblock(container, userId); });
    BlockedUsersNotifier *blocked = notifier.get();
    // The notifier is sender and context alike, so the connection ends with it and `blocked` stays
    // valid inside the lambda. The whole set is passed, not a difference: with users 3 and 5
    // listed and 8 blocked here, the lists receive 3, 5 and 8.
    QObject::connect(blocked, &StateNotifierBase::stateChanged, blocked,
                     [container, blocked] { hideBlockedInHomeLists(container, blocked->state().ids()); });
    return notifier;
});

const Provider<std::shared_ptr<BlockCoordinator>> blockCoordinatorProvider([](Ref &ref) {
    BlockApi *api = ref.watch(blockApiProvider);
    disposeWhenAccountChanges(ref);
    return BlockCoordinator::create(*api, stepsOver(&ref.container(), ref.read(blockCleanupHooksProvider)));
});
