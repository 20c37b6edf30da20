#pragma once

#include "models/community.h"
#include "models/community_member.h"
#include "models/post.h"

#include <QList>
#include <QString>

#include <optional>

// One community as its page shows it: the record, its first members and its
// posts in the chosen order ("latest" or "hot").
struct CommunityDetailState {
    std::optional<Community> community{}; // absent before the first load answered
    QList<CommunityMember> members{};     // at most the first ten
    QList<Post> posts{};
    bool isLoading = false;
    bool isPostsLoading = false;
    std::optional<QString> error{};
    QString sortBy = QStringLiteral("latest");

    // An omitted field keeps its value, except `error`, which is always
    // replaced (a copy without one clears it).
    struct Changes {
        std::optional<Community> community{};
        std::optional<QList<CommunityMember>> members{};
        std::optional<QList<Post>> posts{};
        std::optional<bool> isLoading{};
        std::optional<bool> isPostsLoading{};
        std::optional<QString> error{};
        std::optional<QString> sortBy{};
    };
    CommunityDetailState copyWith(Changes changes) const;
};
