#pragma once

#include <QMargins>
#include <QWidget>

#include <functional>

class KarvoLikeButton;
class KarvoPostActionButton;

// The row of five buttons that ends every post: comment, like, views, repost
// and share, each as wide as it needs from the start of the row, inside the
// caller's outer spacing. Counts show in compact form and not at all below 1;
// repost and share never show one. Holds no post: taps go to the caller's
// callbacks, and a row reused for another post is rebound with setValues.
class KarvoPostActionBar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onComment;
        std::function<void()> onLike;
        std::function<void()> onViews;
        std::function<void()> onRepost;
        std::function<void()> onShare;
    };

    KarvoPostActionBar(qint64 commentCount, qint64 likeCount, qint64 viewCount, bool isLiked, Actions actions,
                       QMargins insets, QWidget *parent = nullptr);

    void setValues(qint64 commentCount, qint64 likeCount, qint64 viewCount, bool isLiked);

    KarvoPostActionButton *commentButton() const { return _comment; }
    KarvoLikeButton *likeButton() const { return _like; }
    KarvoPostActionButton *viewsButton() const { return _views; }
    KarvoPostActionButton *repostButton() const { return _repost; }
    KarvoPostActionButton *shareButton() const { return _share; }

private:
    KarvoPostActionButton *_comment;
    KarvoLikeButton *_like;
    KarvoPostActionButton *_views;
    KarvoPostActionButton *_repost;
    KarvoPostActionButton *_share;
};
