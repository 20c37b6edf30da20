#include "screens/home/user_summary.h"

#include "platform/ui/images/avatar_view.h"

#include <QUrl>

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
    auto *view = new AvatarView(radius, parent);
    view->setDiscColor(QColor::fromRgba(0xFF1D9BF0));
    view->setName(user ? name(user) : QString());
    const QString url = user ? user->avatarUrl.value_or(QString()) : QString();
    if (url.startsWith(QStringLiteral("http")))
        view->setUrl(QUrl(url));
    return view;
}

} // namespace UserSummary
