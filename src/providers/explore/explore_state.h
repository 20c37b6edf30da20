#pragma once

#include "models/comic_event.h"
#include "models/post.h"
#include "models/topic.h"
#include "models/user.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The search tab's default view: recent searches, trending topics and posts,
// suggested users, current convention events and the events the user
// follows. A value: every change makes a new one.
struct ExploreState {
    QStringList searchHistory{}; // at most 3
    QList<Topic> trendingTopics{};
    QList<Post> trendingPosts{};
    QList<User> suggestedUsers{};
    QList<ComicEvent> recentComicEvents{};
    QList<ComicEvent> followedComicEvents{};
    bool isLoading = true; // a load runs and nothing better is known
    std::optional<QString> error{};

    static const ExploreState &initial();

    // An absent field keeps the old value; clearError wins over error.
    struct Changes {
        std::optional<QStringList> searchHistory{};
        std::optional<QList<Topic>> trendingTopics{};
        std::optional<QList<Post>> trendingPosts{};
        std::optional<QList<User>> suggestedUsers{};
        std::optional<QList<ComicEvent>> recentComicEvents{};
        std::optional<QList<ComicEvent>> followedComicEvents{};
        std::optional<bool> isLoading{};
        std::optional<QString> error{};
        bool clearError = false;
    };
    ExploreState copyWith(Changes changes) const;
};
