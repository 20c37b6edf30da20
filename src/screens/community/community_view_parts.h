#pragma once

#include "models/community.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class AvatarView;
class PlainLabel;
class QToolButton;
class QWidget;

// Small views the community pages share: icon buttons, labels, avatars that
// load a community's picture exactly as the record names it, and the role
// texts of members.
namespace CommunityViewParts {

inline const QString iconPath = QStringLiteral("assets/icons/");

QToolButton *iconButton(const QString &icon, const QString &tooltip, int iconSide = 22, QWidget *parent = nullptr);
void setButtonIcon(QToolButton *button, const QString &icon, const QColor &tint, int iconSide = 22);
PlainLabel *label(const QString &text, int pixelSize, const QColor &color, bool bold = false);
// A label in a colour of the look (`&AppColors::textSecondary`), which it takes again when the look changes.
PlainLabel *label(const QString &text, int pixelSize, std::function<QColor()> lookColour, bool bold = false);
// A round picture of the community, or the first character of its name on
// a disc (nothing when the name is empty).
AvatarView *communityAvatar(const Community &community, int radius);
void bindCommunityAvatar(AvatarView *avatar, const Community &community);
// A picture address as a record gives it: used unchanged, only when set.
void bindPicture(AvatarView *avatar, const std::optional<QString> &url, const QString &name);
// "创始人", "管理员" or "成员".
QString roleLabel(const QString &role);
// A rounded box in the surface colour with a light border, for cards.
void styleCard(QWidget *card, int radius = 16);

} // namespace CommunityViewParts
