/*
 * Builds a flat button with a three-dot icon laid on it as a child widget, placed once by hand
 * since the button's size is fixed.
 */
#include "widgets/post/post_more_button.h"

#include "config/theme_palette.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/input/pointer_menus.h"

#include <QPushButton>

namespace {

constexpr QSize moreIconSize(18, 18);

} // namespace

QPushButton *postMoreButton(QWidget *parent, QSize size, Qt::Alignment iconAlignment, const QString &objectName)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setFixedSize(size);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(QStringLiteral("更多"));
    PointerMenus::bindMenuButton(button);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto *icon =
        new SvgIconView(QStringLiteral("assets/icons/more_horiz.svg"), moreIconSize, &AppColors::textSecondary, button);
    // The icon covers part of the button; letting the mouse through keeps clicks there going to
    // the button.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without AlignTop the icon is centred in height; other flags have no effect. In a 24 x 22 box
    // it sits at x = (24 - 18) / 2 = 3 and at y = 0 with AlignTop, or y = 2 without.
    const int top = iconAlignment.testFlag(Qt::AlignTop) ? 0 : (size.height() - moreIconSize.height()) / 2;
    icon->move((size.width() - moreIconSize.width()) / 2, top);
    return button;
}

QPushButton *compactMoreButton(QWidget *parent)
{
    return postMoreButton(parent, QSize(24, 22), Qt::AlignTop, QStringLiteral("postMoreButton"));
}
