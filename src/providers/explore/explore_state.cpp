/*
 * Holds the one shared starting value and derives later states from it by copying, so a state
 * already handed out stays as it was.
 */
#include "providers/explore/explore_state.h"

const ExploreState &ExploreState::initial()
{
    static const ExploreState state;
    return state;
}

ExploreState ExploreState::copyWith(Changes changes) const
{
    ExploreState next = *this;
    if (changes.searchHistory)
        next.searchHistory = std::move(*changes.searchHistory);
    if (changes.trendingTopics)
        next.trendingTopics = std::move(*changes.trendingTopics);
    if (changes.trendingPosts)
        next.trendingPosts = std::move(*changes.trendingPosts);
    if (changes.suggestedUsers)
        next.suggestedUsers = std::move(*changes.suggestedUsers);
    if (changes.recentComicEvents)
        next.recentComicEvents = std::move(*changes.recentComicEvents);
    if (changes.followedComicEvents)
        next.followedComicEvents = std::move(*changes.followedComicEvents);
    // An absent isLoading falls back to this object's value, so a change that carries only posts
    // does not end a running load.
    next.isLoading = changes.isLoading.value_or(isLoading);
    // With neither clearError nor error the old message stays in the copy.
    if (changes.clearError)
        next.error.reset();
    else if (changes.error)
        next.error = std::move(changes.error);
    return next;
}
