#pragma once

#include "models/user.h"

#include <QString>

#include <optional>

class AvatarView;
class QWidget;

// How the shell shows the signed-in user in its drawer header and its user entry.
namespace UserSummary {

// The display name, else the user name, else "用户".
QString name(const std::optional<User> &user);
// "@" and the user name, or "@user" without one.
QString handle(const std::optional<User> &user);
// The user's round avatar (ImageUtils::buildAvatar).
AvatarView *avatar(const std::optional<User> &user, int radius, QWidget *parent = nullptr);

} // namespace UserSummary
