/*
 * Builds a flat 24 x 22 button with an icon laid on it. The parent owns the button, and connecting
 * its click is left to the caller.
 */
#include "widgets/post/compact_more_button.h"

#include "config/theme_palette.h"
#include "platform/ui/images/svg_icon_view.h"

#include <QPushButton>

QPushButton *compactMoreButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("postMoreButton"));
    button->setFlat(true);
    button->setFixedSize(24, 22);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(QStringLiteral("更多"));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto *icon = new SvgIconView(QStringLiteral("assets/icons/more_horiz.svg"), QSize(18, 18),
                                 &AppColors::textSecondary, button);
    // The icon covers most of the button and would otherwise receive the presses itself.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // (24 - 18) / 2 = 3 centres the icon sideways. It sits at the top, leaving 4 pixels below.
    icon->move(3, 0);
    return button;
}
