#pragma once

#include "models/post.h"
#include "widgets/post/post_list_source.h"

#include <QList>
#include <QWidget>

#include <functional>

class AdaptivePostImageGallery;
class KarvoPostActionBar;
class PostAuthorMetaLine;
class RichTextContent;

// One row of a quote thread: the author's avatar with, when asked, a line
// running down to the next row, then the author line with the menu button,
// the text, the pictures (or a video mark) and the full action bar. The row
// only reports taps; what they do is the thread card's.
class QuoteThreadSegment : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onTap; // author line and text
        std::function<void()> onAvatar;
        std::function<void()> onCommentTap;
        std::function<void()> onLike;
        std::function<void()> onStats;
        std::function<void()> onQuote;
        std::function<void()> onShare;
        std::function<void()> onMore;
        std::function<void(const QString &topic)> onTopic;
    };

    // `mediaPosts`: the posts the picture viewer pages through from this row.
    QuoteThreadSegment(Post post, bool showConnector, Actions actions, PostListSource mediaPosts,
                       QWidget *parent = nullptr);

    const Post &post() const { return _post; }
    bool showsConnector() const { return _showConnector; }
    QWidget *avatar() const { return _avatar; }
    PostAuthorMetaLine *authorLine() const { return _authorLine; }
    QWidget *moreButton() const { return _moreButton; }
    RichTextContent *text() const { return _text; }
    AdaptivePostImageGallery *gallery() const { return _gallery; }
    QWidget *videoMark() const { return _videoMark; }
    KarvoPostActionBar *actionBar() const { return _actionBar; }

    // The row's posts for the viewer: the thread top first, then the list
    // around the card, each post once.
    static QList<Post> _buildQuoteMediaPosts(const QList<Post> &chain, const QList<Post> &posts);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_buildMedia(PostListSource mediaPosts);
    QWidget *_buildCompactMoreButton();

    Post _post;
    bool _showConnector;
    Actions _actions;
    QWidget *_avatar = nullptr;
    PostAuthorMetaLine *_authorLine = nullptr;
    QWidget *_moreButton = nullptr;
    RichTextContent *_text = nullptr;
    AdaptivePostImageGallery *_gallery = nullptr;
    QWidget *_videoMark = nullptr;
    KarvoPostActionBar *_actionBar = nullptr;
};
