/*
 * Specialises the general action button for likes: the constructor swaps in an animated heart
 * through the icon builder, and later changes go to the count, its colour and the heart in turn.
 * The neutral colour is handed to the heart as a plain value, so a palette change has to pass it
 * again.
 */
#include "widgets/post/karvo_like_button.h"

#include "config/theme_palette.h"
#include "widgets/post/karvo_animated_like_icon.h"
#include "widgets/post/karvo_svg_icon.h"

#include <QEvent>

KarvoLikeButton::KarvoLikeButton(bool isLiked, qint64 likeCount, std::function<void()> onTap, QWidget *parent)
    : KarvoPostActionButton(
        isLiked ? KarvoSvgIcon::heartFilledPath : KarvoSvgIcon::heartOutlinePath, likeCount,
        isLiked ? std::optional<QColor>(QColor::fromRgba(likedRgb)) : std::nullopt, std::move(onTap),
        [isLiked](KarvoSvgIcon *) -> QWidget * {
            return new KarvoAnimatedLikeIcon(isLiked, 18, QColor::fromRgba(likedRgb), AppColors::textSecondary());
        },
        parent)
{
}

KarvoAnimatedLikeIcon *KarvoLikeButton::heart() const
{
    // The cast is unchecked; it holds because the builder given in the constructor always returns
    // a KarvoAnimatedLikeIcon.
    return static_cast<KarvoAnimatedLikeIcon *>(iconView());
}

void KarvoLikeButton::setLiked(bool isLiked, qint64 likeCount)
{
    setCount(likeCount);
    setColor(isLiked ? std::optional<QColor>(QColor::fromRgba(likedRgb)) : std::nullopt);
    heart()->setLiked(isLiked);
}

void KarvoLikeButton::changeEvent(QEvent *event)
{
    KarvoPostActionButton::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        heart()->setUnlikedColor(AppColors::textSecondary());
}
