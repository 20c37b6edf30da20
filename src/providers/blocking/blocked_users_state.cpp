/*
 * Derives new states from old ones: copyWith starts from a full copy and overwrites the fields
 * that were given, and ids() merges the server's list with the local blocks.
 */
#include "providers/blocking/blocked_users_state.h"

BlockedUsersState BlockedUsersState::copyWith(Changes changes) const
{
    BlockedUsersState next = *this;
    if (changes.users)
        next.users = std::move(*changes.users);
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    // An absent error keeps the old text, so removing one takes the flag.
    if (changes.clearError)
        next.error.reset();
    else if (changes.error)
        next.error = std::move(changes.error);
    if (changes.unblockingUserIds)
        next.unblockingUserIds = std::move(*changes.unblockingUserIds);
    if (changes.clearActionError)
        next.actionError.reset();
    else if (changes.actionError)
        next.actionError = std::move(changes.actionError);
    if (changes.blockedHere)
        next.blockedHere = std::move(*changes.blockedHere);
    return next;
}

QSet<qint64> BlockedUsersState::ids() const
{
    // Being a set, it counts a user once who is both listed and blocked here.
    QSet<qint64> blocked = blockedHere;
    for (const User &user : users)
        blocked.insert(user.id);
    return blocked;
}
