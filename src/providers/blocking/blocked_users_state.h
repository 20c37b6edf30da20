#pragma once

#include "models/user.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The users the signed-in user has blocked, as the blocked users screen shows them.
struct BlockedUsersState {
    QList<User> users{}; // server order
    bool isLoading = true;
    std::optional<QString> error{};       // the last load's failure
    QSet<qint64> unblockingUserIds{};     // unblocks in flight
    std::optional<QString> actionError{}; // the last failed unblock
    // Users blocked from this client since the list was built, until unblocked:
    // blocked at once, before (and whatever) the next load answers.
    QSet<qint64> blockedHere{};

    // An absent value keeps the current one; the clear flags win over a given value.
    struct Changes {
        std::optional<QList<User>> users{};
        std::optional<bool> isLoading{};
        std::optional<QString> error{};
        std::optional<QSet<qint64>> unblockingUserIds{};
        std::optional<QString> actionError{};
        std::optional<QSet<qint64>> blockedHere{};
        bool clearError = false;
        bool clearActionError = false;
    };
    BlockedUsersState copyWith(Changes changes) const;
    // Everybody the client knows is blocked: the list and those blocked here.
    QSet<qint64> ids() const;
};
