/*
 * Builds the flat icon buttons and changes what they show, keeping the current asset in a dynamic
 * property so that repeated updates cost one string comparison.
 */
#include "video/video_icon_button.h"

#include "platform/ui/images/svg_icon.h"

#include <QPushButton>

QPushButton *videoIconButton(const QString &objectName, int side, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Leaves 4 pixels on each side: a side of 20 gives a 28-pixel button.
    button->setFixedSize(side + 8, side + 8);
    button->setIconSize(QSize(side, side));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
    return button;
}

void setVideoIcon(QPushButton *button, const VideoIcon &icon)
{
    // Only the asset is compared, so a new name with the same asset does not reach the tooltip.
    if (button->property("iconAsset").toString() == icon.asset)
        return;
    button->setIcon(QIcon(SvgIcon::pixmap(icon.asset, button->iconSize(), Qt::white, button->devicePixelRatioF())));
    button->setToolTip(icon.name);
    button->setProperty("iconAsset", icon.asset);
}
