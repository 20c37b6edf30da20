#pragma once

#include "models/post.h"
#include "providers/feed/post_like_toggle.h"
#include "widgets/post/post_card_services.h"
#include "widgets/post/post_list_source.h"

#include <QList>
#include <QMargins>
#include <QWidget>

#include <functional>

#include <qcorotask.h>

class QuoteThreadSegment;

// A post that quotes another, drawn as a small thread: the post on top, then
// the post it quotes and the ones that one quotes, at most three quoted posts
// however deep (or cyclic) the chain the server sent. A missing or withdrawn
// quoted post ends the thread in a notice row. The top row's open, comment
// and like go to the host; a quoted row opens its own detail page and likes
// its post itself: the row changes at once, an accepted like is announced to
// every view of that post (its own card, other quotes of it), and a refused
// one is put back. Every row has its own menu (report, block, delete on own
// posts), statistics, quote and share. The card fetches nothing and keeps no
// state beyond its posts.
class QuoteThreadCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxQuotedPosts = 3;

    struct Callbacks {
        std::function<void()> onTap;
        std::function<void()> onLike;
        std::function<void()> onDeleted;    // after the top post was deleted from this card
        std::function<void()> onCommentTap; // absent: onTap
    };

    QuoteThreadCard(Post post, Callbacks callbacks, PostListSource posts, PostCardServices services,
                    QMargins insets = QMargins(16, 16, 16, 0), QWidget *parent = nullptr);

    // The same thread with other like states or counts: every row shows them in place.
    void update(const Post &post, Callbacks callbacks);

    const Post &post() const { return _chain.first(); }
    const QList<QuoteThreadSegment *> &segments() const { return _segments; }
    // The "原帖不可见或已被隐藏" row, or null.
    QWidget *unavailableSegment() const { return _unavailable; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_buildUnavailableSegment();
    void applyQuotedLike(qint64 postId, bool isLiked, qint64 delta, std::optional<bool> onlyIfLiked);

    // The post, then each quoted post shown, as each row shows it now.
    QList<Post> _chain;
    Callbacks _callbacks;
    PostListSource _posts;
    PostCardServices _services;
    PostLikeToggle _quotedLikes;
    QList<QuoteThreadSegment *> _segments;
    QWidget *_unavailable = nullptr;
    // The post, then each quoted post in turn, while present, up to the limit.
    static QList<Post> _buildQuoteChain(const Post &post);
    QCoro::Task<> _showPostActions(Post post);
    // Likes the post of a quoted row (or takes the like back).
    QCoro::Task<> _likeQuoted(int row);
    friend class QuoteThreadCardTestAccess;
};
