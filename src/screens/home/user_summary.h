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
// A round avatar: the picture at the user's avatar URL, else the initial of the name.
AvatarView *avatar(const std::optional<User> &user, int radius, QWidget *parent = nullptr);

} // namespace UserSummary
