/*
 * Shows a user as one child avatar widget that fills a fixed 36 by 36 square. The child is rebuilt
 * when the id, picture address or username differs, and it lets mouse events through, so that this
 * widget alone judges what counts as a tap.
 */
#include "widgets/header/karvo_header_avatar.h"

#include "utils/image_utils.h"

#include <QMouseEvent>

KarvoHeaderAvatar::KarvoHeaderAvatar(QWidget *parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    setUser(std::nullopt);
}

void KarvoHeaderAvatar::setUser(const std::optional<User> &user)
{
    // With no user before or now the test fails, so the placeholder is built again.
    if (_avatar && _user && user && _user->id == user->id && _user->avatarUrl == user->avatarUrl
        && _user->username == user->username)
        return;
    _user = user;
    delete _avatar;
    _avatar = ImageUtils::buildAvatar(user, radius, this);
    _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    _avatar->setGeometry(rect());
    _avatar->show();
}

void KarvoHeaderAvatar::setTappable(bool tappable)
{
    _tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A tap opens the personal menu.
    setToolTip(tappable ? QStringLiteral("个人菜单") : QString());
}

void KarvoHeaderAvatar::mouseReleaseEvent(QMouseEvent *event)
{
    // A button held down and dragged off the avatar still sends its release here, hence the check
    // of the position.
    if (_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}
