#include "screens/home/user_summary.h"

#include "platform/ui/images/avatar_view.h"
#include "utils/image_utils.h"

namespace UserSummary {

QString name(const std::optional<User> &user)
{
    if (!user)
        return QStringLiteral("用户");
    if (user->displayName && !user->displayName->isEmpty())
        return *user->displayName;
    return user->username.isEmpty() ? QStringLiteral("用户") : user->username;
}

QString handle(const std::optional<User> &user)
{
    const QString username = user ? user->username : QString();
    return QStringLiteral("@") + (username.isEmpty() ? QStringLiteral("user") : username);
}

AvatarView *avatar(const std::optional<User> &user, int radius, QWidget *parent)
{
    return qobject_cast<AvatarView *>(ImageUtils::buildAvatar(user, radius, parent));
}

} // namespace UserSummary
