/*
 * Builds a new state from a copy of the current one, overwriting the fields the change set carries
 * and keeping the rest. One helper serves plain fields, the other those that can also be emptied.
 */
#include "providers/comments/comment_state.h"

#include <utility>

namespace {

template<typename T>
void replace(T &field, std::optional<T> &value)
{
    if (value)
        field = std::move(*value);
}

// An absent value already means "keep the current one", so emptying an optional field needs the
// separate flag, which is tested first and beats a value given with it.
template<typename T>
void replaceOrClear(std::optional<T> &field, std::optional<T> &value, bool clear)
{
    if (clear)
        field.reset();
    else if (value)
        field = std::move(value);
}

} // namespace

CommentState CommentState::copyWith(Changes changes) const
{
    // `changes` is this call's own copy, so the helpers can move lists and sets out of it.
    CommentState next = *this;
    replace(next.comments, changes.comments);
    replace(next.isLoading, changes.isLoading);
    replace(next.isSending, changes.isSending);
    replace(next.hasMore, changes.hasMore);
    replace(next.page, changes.page);
    replaceOrClear(next.error, changes.error, changes.clearError);
    replace(next.loadFailed, changes.loadFailed);
    replaceOrClear(next.replyingToId, changes.replyingToId, changes.clearReplyingToId);
    replaceOrClear(next.replyingToName, changes.replyingToName, changes.clearReplyingToName);
    replaceOrClear(next.replyingToUserId, changes.replyingToUserId, changes.clearReplyingToUserId);
    replace(next.expandedReplies, changes.expandedReplies);
    replace(next.likingIds, changes.likingIds);
    replace(next.loadingRepliesIds, changes.loadingRepliesIds);
    return next;
}
