/*
 * Copies the square's state and overwrites it with a set of changes.
 */
#include "providers/community/community_list_state.h"

CommunityListState CommunityListState::copyWith(Changes changes) const
{
    CommunityListState next = *this;
    // Not optional like the others: a copy that does not name the flag switches loading off.
    next.isLoading = changes.isLoading;
    if (changes.discovered)
        next.discovered = std::move(*changes.discovered);
    next.error = std::move(changes.error);
    if (changes.hasMore)
        next.hasMore = *changes.hasMore;
    if (changes.offset)
        next.offset = *changes.offset;
    return next;
}
