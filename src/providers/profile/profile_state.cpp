/*
 * Builds each next profile state as a changed copy, leaving the current one untouched.
 */
#include "providers/profile/profile_state.h"

ProfileState ProfileState::copyWith(Changes changes) const
{
    ProfileState next = *this;
    if (changes.userPosts)
        next.userPosts = std::move(*changes.userPosts);
    if (changes.postsPage)
        next.postsPage = *changes.postsPage;
    if (changes.postsHasMore)
        next.postsHasMore = *changes.postsHasMore;
    if (changes.isLoadingPosts)
        next.isLoadingPosts = *changes.isLoadingPosts;
    if (changes.isInitialLoading)
        next.isInitialLoading = *changes.isInitialLoading;
    // An absent error keeps the old text, so a caller that wants it gone must set clearError.
    if (changes.clearError)
        next.error.reset();
    else if (changes.error)
        next.error = std::move(changes.error);
    return next;
}
