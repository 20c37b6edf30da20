#pragma once

#include "platform/providers/provider.h"

#include <QList>

#include <functional>

#include <qcorotask.h>

class ProviderContainer;

// The clean-up steps of a block that belong to state owned by other areas:
// the timeline, the open comment sections, the conversation list and the
// message state of one conversation. Each area puts its step here (in
// blockCleanupHooksProvider's body) and reaches its notifier through the
// container at the moment of the block, so a block always acts on the
// current account's state. A step nobody filled is skipped.
struct BlockCleanupHooks {
    // The timeline drops the user's posts and rewrites its cache when it dropped any.
    std::function<QCoro::Task<>(ProviderContainer &, qint64 userId)> removeFeedPostsByUser;
    // Every live comment section drops the user's comments and replies.
    std::function<void(ProviderContainer &, qint64 userId)> removeCommentsByUser;
    // The conversation list drops the direct conversations with the user, with
    // their stored messages and caches, and answers their ids in list order.
    std::function<QCoro::Task<QList<qint64>>(ProviderContainer &, qint64 userId)> removeDirectConversationsWithUser;
    // The message state of one removed conversation is dropped.
    std::function<void(ProviderContainer &, qint64 conversationId)> invalidateConversationMessages;
    // After an unblock: the timeline loads again, so the user's posts come back.
    std::function<QCoro::Task<>(ProviderContainer &)> reloadFeedAfterUnblock;
};

extern const Provider<BlockCleanupHooks> blockCleanupHooksProvider;
