/*
 * Builds the next page state by overwriting only what a change sets, so no copy can turn a known
 * community back into an absent one.
 */
#include "providers/community/community_detail_state.h"

CommunityDetailState CommunityDetailState::copyWith(Changes changes) const
{
    CommunityDetailState next = *this;
    if (changes.community)
        next.community = std::move(changes.community);
    if (changes.members)
        next.members = std::move(*changes.members);
    if (changes.posts)
        next.posts = std::move(*changes.posts);
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    if (changes.isPostsLoading)
        next.isPostsLoading = *changes.isPostsLoading;
    // Assigned without a test, so an error lasts only until the next copy that names none.
    next.error = std::move(changes.error);
    if (changes.sortBy)
        next.sortBy = std::move(*changes.sortBy);
    return next;
}
