#pragma once

#include "models/community.h"

#include <QList>
#include <QString>

#include <optional>

// What the community square shows: the signed-in user's communities and the
// discovered ones (the featured list, or the results of the last search).
struct CommunityListState {
    QList<Community> my{};         // server order
    QList<Community> discovered{}; // featured, or the last search's results
    bool isLoading = false;
    std::optional<QString> error{};
    bool hasMore = true; // the featured load returned a full page; false after a search
    int offset = 0;      // how many the featured load returned; 0 after a search

    // `my` is always kept; an omitted list, flag or offset keeps its value;
    // `error` is always replaced, so a copy without one clears it.
    struct Changes {
        bool isLoading = false;
        std::optional<QList<Community>> discovered{};
        std::optional<QString> error{};
        std::optional<bool> hasMore{};
        std::optional<int> offset{};
    };
    CommunityListState copyWith(Changes changes) const;
};
