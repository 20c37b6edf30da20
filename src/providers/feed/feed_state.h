#pragma once

#include "models/post.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What the home feed shows of one timeline ("track"): its posts in server
// order, where paging goes on, and which load runs. A value: every change
// makes a new one.
struct FeedState {
    static const QString recommendedTrack; // "recommended"
    static const QString followingTrack;   // "following"

    QList<Post> posts{};
    int page = 1; // the next page to ask for
    std::optional<QString> nextCursor{};
    QString trackKey = recommendedTrack;
    std::optional<QString> feedStatus{}; // "fallback" when the server padded the timeline
    bool hasMore = true;
    bool isInitialLoading = true; // a load runs while nothing is shown
    bool isRefreshing = false;    // a reload of page 1 runs while posts are shown
    bool isLoadingMore = false;
    std::optional<QString> error{};
    std::optional<QDateTime> lastUpdatedAt{};

    static const FeedState &initial();

    // An absent field keeps the old value; the clear flags win over a given value.
    struct Changes {
        std::optional<QList<Post>> posts{};
        std::optional<int> page{};
        std::optional<QString> nextCursor{};
        std::optional<QString> trackKey{};
        std::optional<QString> feedStatus{};
        std::optional<bool> hasMore{};
        std::optional<bool> isInitialLoading{};
        std::optional<bool> isRefreshing{};
        std::optional<bool> isLoadingMore{};
        std::optional<QString> error{};
        std::optional<QDateTime> lastUpdatedAt{};
        bool clearError = false;
        bool clearNextCursor = false;
    };
    FeedState copyWith(Changes changes) const;
};
