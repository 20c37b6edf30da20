/*
 * Shows one notification as a row that can be bound again and again. The constructor builds the
 * fixed parts once; bind stores the notification, replaces the avatar, fills the texts and then
 * colours everything by the type. The stored copy is what applyColours and paintEvent read later,
 * on a theme change or a repaint, so it has to be set before either runs for the new content.
 */
#include "screens/notifications/notification_tile.h"

#include "config/theme_palette.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "screens/notifications/notification_headline.h"
#include "screens/notifications/notification_target.h"
#include "utils/image_utils.h"
#include "utils/time_ago_refresh.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int badgeSize = 36;
constexpr int dotSize = 8;
constexpr int sideInset = 16;

} // namespace

QString NotificationTile::senderName(const AppNotification &notification)
{
    const std::optional<User> &sender = notification.sender;
    if (sender && sender->displayName && !sender->displayName->isEmpty())
        return *sender->displayName;
    if (sender && !sender->username.isEmpty())
        return sender->username;
    // The system's own notices come from no one: naming an unknown user there would say someone sent them.
    if (!sender && notification.type == QLatin1String("system"))
        return QString();
    // Also reached when a sender is present but both names are empty, even on a system notice.
    return QStringLiteral("未知用户");
}

NotificationTile::NotificationTile(QWidget *parent)
    : QWidget(parent), _badge(new QWidget), _icon(new SvgIconView(QString(), QSize(18, 18))),
      _headline(new NotificationHeadline), _content(new ElidedLabel), _time(new ElidedLabel)
{
    setCursor(Qt::PointingHandCursor);
    _badge->setObjectName(QStringLiteral("notificationBadge"));
    _badge->setAttribute(Qt::WA_StyledBackground);
    _badge->setFixedSize(badgeSize, badgeSize);
    auto *badgeLayout = new QHBoxLayout(_badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(_icon, 0, Qt::AlignCenter);
    setFontStyle(_content, 13);
    setFontStyle(_time, 12);

    _texts = new QVBoxLayout;
    _texts->setSpacing(4);
    _texts->addWidget(_headline);
    _texts->addWidget(_content);
    _texts->addWidget(_time);

    _row = new QHBoxLayout(this);
    // The right margin is 16 + 8 + 4 = 28: the dot covers the pixels from 24 to 16 before the
    // edge, which leaves 4 between it and the texts.
    _row->setContentsMargins(sideInset, 12, sideInset + dotSize + 4, 12);
    _row->setSpacing(12);
    _row->addWidget(_badge, 0, Qt::AlignTop);
    _row->addLayout(_texts, 1);
    followTheme(this, [this] { applyColours(); });
}

void NotificationTile::bind(const AppNotification &notification)
{
    _notification = notification;
    // Null on the first bind. Deleting the old avatar also takes it out of the row's layout, so a
    // pointer got from avatar() is good only until the next bind.
    delete _avatar;
    _avatar = ImageUtils::buildAvatar(notification.sender, 20);
    // Index 1 is between the badge and the texts, the place the deleted avatar had.
    _row->insertWidget(1, _avatar, 0, Qt::AlignTop);
    // A widget added to a shown row shows only on the next turn of the loop: shown now, the row is
    // measured with it.
    _avatar->show();
    _headline->setParts(senderName(notification), notification.title.value_or(QString()));
    const QString content = notification.content.value_or(QString());
    _content->setText(content);
    // A hidden label takes neither height nor spacing in the column, so a notification without
    // content gets a shorter row.
    _content->setVisible(!content.isEmpty());
    TimeAgoRefresh::follow(_time, notification.createdAt, [time = _time](const QString &ago) { time->setText(ago); });
    // The list measures the row right after binding, before any layout request is handled.
    _texts->invalidate();
    _row->invalidate();
    applyColours();
}

void NotificationTile::applyColours()
{
    const NotificationLook look = NotificationLook::of(_notification.parsedType());
    _icon->setAsset(look.iconAsset);
    _icon->setTint(look.colour);
    QColor disc = look.colour;
    disc.setAlphaF(0.1f);
    _badge->setStyleSheet(QStringLiteral("QWidget#notificationBadge { background: %1; border-radius: %2px; }")
                              .arg(disc.name(QColor::HexArgb))
                              .arg(badgeSize / 2));
    _headline->setColour(AppColors::textPrimary());
    setTextColor(_content, AppColors::textSecondary());
    setTextColor(_time, AppColors::textSecondary());
    update();
}

void NotificationTile::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget that got the press also gets the release, wherever it happens; the position check
    // lets a user cancel by sliding off the row. The base class is called after the signal, so a
    // slot must not delete the tile directly.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}

void NotificationTile::paintEvent(QPaintEvent *)
{
    // A read tile paints nothing itself and lets the list's background show through.
    if (_notification.isRead)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), AppColors::surface());
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::accent());
    painter.drawEllipse(QRectF(width() - sideInset - dotSize, 14, dotSize, dotSize));
}
