/*
 * Makes and restyles small widgets for pages. Colours of the look are passed as functions or read
 * inside followTheme callbacks, so they are looked up again rather than stored. What a redraw
 * needs later, such as a button's icon name, is kept in properties on the widget. The bind
 * functions can be called again on an existing avatar to give it another name and picture.
 */
#include "screens/community/community_view_parts.h"

#include "config/theme_palette.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QToolButton>
#include <QUrl>

namespace CommunityViewParts {

QToolButton *iconButton(const QString &icon, const QString &tooltip, int iconSide, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(iconSide + 18, iconSide + 18);
    button->setProperty("iconName", icon);
    followTheme(button, [button, iconSide] {
        // Any value under "fixedTint", even false, counts as valid and keeps this callback from
        // recolouring the button. The icon name comes from the property, so an icon changed later
        // through setButtonIcon is kept.
        if (!button->property("fixedTint").isValid())
            setButtonIcon(button, button->property("iconName").toString(), AppColors::textPrimary(), iconSide);
    });
    return button;
}

void setButtonIcon(QToolButton *button, const QString &icon, const QColor &tint, int iconSide)
{
    button->setProperty("iconName", icon);
    button->setIcon(QIcon(SvgIcon::pixmap(iconPath + icon + QStringLiteral(".svg"), {iconSide, iconSide}, tint,
                                          button->devicePixelRatioF())));
    button->setIconSize({iconSide, iconSide});
}

PlainLabel *label(const QString &text, int pixelSize, const QColor &color, bool bold)
{
    // A fixed colour becomes a function that returns the same value each time, so both overloads
    // share one path.
    return label(
        text, pixelSize, [color] { return color; }, bold);
}

PlainLabel *label(const QString &text, int pixelSize, std::function<QColor()> lookColour, bool bold)
{
    auto *shown = new PlainLabel(text);
    setFontStyle(shown, pixelSize, bold ? QFont::Bold : QFont::Normal);
    setTextColor(shown, std::move(lookColour));
    return shown;
}

AvatarView *communityAvatar(const Community &community, int radius)
{
    auto *avatar = new AvatarView(radius);
    bindCommunityAvatar(avatar, community);
    return avatar;
}

void bindCommunityAvatar(AvatarView *avatar, const Community &community)
{
    bindPicture(avatar, community.avatarUrl, community.name);
}

void bindPicture(AvatarView *avatar, const std::optional<QString> &url, const QString &name)
{
    // A name made only of spaces counts as empty here and gets no initials.
    avatar->setInitialsShown(name.trimmed().isEmpty() ? AvatarView::InitialsShown::Never
                                                      : AvatarView::InitialsShown::Always);
    avatar->setName(name);
    avatar->setUrl(url && !url->isEmpty() ? QUrl(*url) : QUrl());
}

QString roleLabel(const QString &role)
{
    if (role == QLatin1String("owner"))
        return QStringLiteral("创始人");
    if (role == QLatin1String("admin"))
        return QStringLiteral("管理员");
    // An unknown or empty role reads as a plain member; the comparisons above are case-sensitive.
    return QStringLiteral("成员");
}

void styleCard(QWidget *card, int radius)
{
    card->setAttribute(Qt::WA_StyledBackground, true);
    const QString name = card->objectName().isEmpty() ? QStringLiteral("communityCard") : card->objectName();
    card->setObjectName(name);
    // The "#name" selector keeps the border and background off the card's children. The name is
    // captured, so renaming the card later would leave the rule without a match.
    followTheme(card, [card, name, radius] {
        card->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                                .arg(name, AppColors::surface().name(), AppColors::borderLight().name())
                                .arg(radius));
    });
}

} // namespace CommunityViewParts
