#pragma once

#include "models/post.h"
#include "widgets/post/post_card_services.h"
#include "widgets/post/post_list_source.h"
#include "widgets/post/post_menu_flow.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

#include <qcorotask.h>

class KarvoPostActionBar;
class QuoteThreadCard;
class PostAuthorMetaLine;
class RichTextContent;
class AdaptivePostImageGallery;
class InlineVideoPlayer;

// One post in a timeline: the author's avatar, the author line with the
// more button, the text with clickable topics, the pictures, the video and
// the action bar, over a divider. A post that quotes another is drawn as a
// quote thread instead (quote() is then the thread card and the parts below
// are null). Likes, counts and removal are the caller's through the
// callbacks; the caller hands a changed like state or counts back through
// update(), which changes them in place (the heart's pulse plays, a video
// keeps playing). It owns the
// post's menu (report, block, and delete on the signed-in user's own posts)
// and the statistics sheet. Every awaited step checks afterwards that the
// card still exists and stops silently when it does not.
class PostCard : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onTap;
        std::function<void()> onLike;
        std::function<void()> onDeleted; // only lists that drop the post themselves pass it
        std::function<void()> onComment; // the comment button; absent: onTap
    };

    using Services = PostCardServices;
    static Services appServices() { return PostCardServices::app(); }

    using ReportOption = PostMenuFlow::ReportOption;
    static const QList<ReportOption> &reportOptions() { return PostMenuFlow::reportOptions(); }

    PostCard(Post post, Callbacks callbacks, PostListSource posts = {}, Services services = appServices(),
             QWidget *parent = nullptr);

    // Whether `next` differs from `shown` at most in its like state and counts, and those of the posts it quotes.
    static bool differsOnlyInCounts(const Post &shown, const Post &next);
    // The same post with another like state or other counts (see differsOnlyInCounts).
    void update(const Post &post, Callbacks callbacks);

    const Post &post() const { return _post; }
    QWidget *avatar() const { return _avatar; }
    PostAuthorMetaLine *authorLine() const { return _authorLine; }
    QWidget *moreButton() const { return _moreButton; }
    RichTextContent *text() const { return _text; }
    AdaptivePostImageGallery *gallery() const { return _gallery; }
    InlineVideoPlayer *video() const { return _video; }
    QuoteThreadCard *quote() const { return _quote; }
    KarvoPostActionBar *actionBar() const { return _actionBar; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_buildNormalPostContentColumn();
    QWidget *_buildCompactMoreButton();
    void _openUserProfile();

    Post _post;
    Callbacks _callbacks;
    PostListSource _posts;
    Services _services;
    QWidget *_avatar = nullptr;
    PostAuthorMetaLine *_authorLine = nullptr;
    QWidget *_moreButton = nullptr;
    RichTextContent *_text = nullptr;
    AdaptivePostImageGallery *_gallery = nullptr;
    InlineVideoPlayer *_video = nullptr;
    QuoteThreadCard *_quote = nullptr;
    KarvoPostActionBar *_actionBar = nullptr;
    // The steps of the menu; each runs to its end (or stops when the card is gone).
    QCoro::Task<> _showPostActions();
    QCoro::Task<> _showReportDialog();
    QCoro::Task<> _showBlockConfirmDialog();
    QCoro::Task<> _showDeleteConfirmDialog();
    QCoro::Task<> _showPostStats();
    friend class PostCardTestAccess;
};
