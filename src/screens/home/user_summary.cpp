#include "screens/home/user_summary.h"

#include "models/user_display_name.h"
#include "platform/ui/images/avatar_view.h"
#include "utils/image_utils.h"

namespace UserSummary {

QString name(const std::optional<User> &user)
{
    return shownUserName(user, QStringLiteral("用户"));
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
