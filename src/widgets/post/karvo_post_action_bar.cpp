/*
 * Lays out five buttons in a row and moves each callback from the caller's struct into its own
 * button, so a tap does not pass through the bar. Rebinding touches just the three buttons that
 * carry values.
 */
#include "widgets/post/karvo_post_action_bar.h"

#include "widgets/post/karvo_like_button.h"
#include "widgets/post/karvo_post_action_button.h"
#include "widgets/post/karvo_svg_icon.h"

#include <QHBoxLayout>

// Repost and share pass a count of 0, which formats to an empty text and so hides their count
// label.
KarvoPostActionBar::KarvoPostActionBar(qint64 commentCount, qint64 likeCount, qint64 viewCount, bool isLiked,
                                       Actions actions, QMargins insets, QWidget *parent)
    : QWidget(parent), _comment(new KarvoPostActionButton(KarvoSvgIcon::commentPath, commentCount, std::nullopt,
                                                          std::move(actions.onComment), {}, this)),
      _like(new KarvoLikeButton(isLiked, likeCount, std::move(actions.onLike), this)),
      _views(new KarvoPostActionButton(KarvoSvgIcon::viewsPath, viewCount, std::nullopt, std::move(actions.onViews), {},
                                       this)),
      _repost(
          new KarvoPostActionButton(KarvoSvgIcon::repostPath, 0, std::nullopt, std::move(actions.onRepost), {}, this)),
      _share(new KarvoPostActionButton(KarvoSvgIcon::sharePath, 0, std::nullopt, std::move(actions.onShare), {}, this))
{
    // Named for the pointer: repost and share show no count, and a count alone does not say what it counts.
    _comment->setToolTip(QStringLiteral("评论"));
    _like->setToolTip(QStringLiteral("点赞"));
    _views->setToolTip(QStringLiteral("帖子统计"));
    _repost->setToolTip(QStringLiteral("转发"));
    _share->setToolTip(QStringLiteral("分享"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(insets);
    row->setSpacing(0);
    for (QWidget *button :
         {static_cast<QWidget *>(_comment), static_cast<QWidget *>(_like), static_cast<QWidget *>(_views),
          static_cast<QWidget *>(_repost), static_cast<QWidget *>(_share)})
        row->addWidget(button);
    // The stretch takes the spare width, so the fixed-size buttons stay packed at the start of the
    // row.
    row->addStretch(1);
}

// The callbacks stay those given at construction. A bar reused for another post therefore needs
// callbacks that look up the current post when they run, as PostCard's do by capturing the card.
void KarvoPostActionBar::setValues(qint64 commentCount, qint64 likeCount, qint64 viewCount, bool isLiked)
{
    _comment->setCount(commentCount);
    _like->setLiked(isLiked, likeCount);
    _views->setCount(viewCount);
}
