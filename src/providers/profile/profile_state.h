#pragma once

#include "models/post.h"

#include <QList>
#include <QString>

#include <optional>

// The first page of one user's posts as the profile state keeps it.
struct ProfileState {
    QList<Post> userPosts{}; // server order
    int postsPage = 1;       // the page the next load asks for
    bool postsHasMore = true;
    bool isLoadingPosts = false;
    bool isInitialLoading = true; // no load has finished yet
    std::optional<QString> error{};

    // An absent value keeps the current one; clearError wins over error.
    struct Changes {
        std::optional<QList<Post>> userPosts{};
        std::optional<int> postsPage{};
        std::optional<bool> postsHasMore{};
        std::optional<bool> isLoadingPosts{};
        std::optional<bool> isInitialLoading{};
        std::optional<QString> error{};
        bool clearError = false;
    };
    ProfileState copyWith(Changes changes) const;
};
