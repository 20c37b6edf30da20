/*
 * Picks the name to show; a display name of only whitespace is passed over, yet a chosen one is
 * returned untrimmed.
 */
#include "models/user_display_name.h"

QString shownUserName(const std::optional<User> &user, const QString &fallback)
{
    if (!user)
        return fallback;
    if (user->displayName && !user->displayName->trimmed().isEmpty())
        return *user->displayName;
    return user->username.isEmpty() ? fallback : user->username;
}
