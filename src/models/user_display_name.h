#pragma once

#include "models/user.h"

#include <QString>

#include <optional>

// The name people know a user by: the display name, else the user name,
// else `fallback` (also without a user record at all).
QString shownUserName(const std::optional<User> &user, const QString &fallback);
