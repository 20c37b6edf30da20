#include "providers/feed/feed_state.h"

const QString FeedState::recommendedTrack = QStringLiteral("recommended");
const QString FeedState::followingTrack = QStringLiteral("following");

const FeedState &FeedState::initial()
{
    static const FeedState state;
    return state;
}

FeedState FeedState::copyWith(Changes changes) const
{
    FeedState next = *this;
    if (changes.posts)
        next.posts = std::move(*changes.posts);
    next.page = changes.page.value_or(page);
    if (changes.clearNextCursor)
        next.nextCursor.reset();
    else if (changes.nextCursor)
        next.nextCursor = std::move(changes.nextCursor);
    if (changes.trackKey)
        next.trackKey = std::move(*changes.trackKey);
    if (changes.feedStatus)
        next.feedStatus = std::move(changes.feedStatus);
    next.hasMore = changes.hasMore.value_or(hasMore);
    next.isInitialLoading = changes.isInitialLoading.value_or(isInitialLoading);
    next.isRefreshing = changes.isRefreshing.value_or(isRefreshing);
    next.isLoadingMore = changes.isLoadingMore.value_or(isLoadingMore);
    if (changes.clearError)
        next.error.reset();
    else if (changes.error)
        next.error = std::move(changes.error);
    if (changes.lastUpdatedAt)
        next.lastUpdatedAt = std::move(changes.lastUpdatedAt);
    return next;
}
