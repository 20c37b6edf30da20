#pragma once

#include "models/post.h"
#include "widgets/post/karvo_post_action_bar.h"

#include <QWidget>

#include <functional>

class AdaptivePostImageGallery;
class PostAuthorMetaLine;
class RichTextContent;

// A post as its detail page shows it in full: the author's avatar and line
// with the more button, the large text with clickable topics and mentions,
// the pictures, the video, and the action bar between two dividers. Counts
// and the like state change in place (setCounts); the rest is fixed.
class PlindorDetailPostCard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onAuthor;
        std::function<void()> onMore;
        std::function<void(const QString &topic)> onTopic;
        std::function<void(const QString &userName)> onMention;
        KarvoPostActionBar::Actions bar;
    };

    PlindorDetailPostCard(const Post &post, Actions actions, QWidget *parent = nullptr);

    // The post's counts and like state as they change on the page.
    void setCounts(const Post &post);

    qint64 postId() const { return _postId; }
    QWidget *avatar() const { return _avatar; }
    PostAuthorMetaLine *authorLine() const { return _authorLine; }
    QWidget *moreButton() const { return _moreButton; }
    RichTextContent *text() const { return _text; }
    AdaptivePostImageGallery *gallery() const { return _gallery; }
    QWidget *video() const { return _video; }
    KarvoPostActionBar *actionBar() const { return _actionBar; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *divider();

    qint64 _postId;
    Actions _actions;
    QWidget *_avatar = nullptr;
    PostAuthorMetaLine *_authorLine = nullptr;
    QWidget *_moreButton = nullptr;
    RichTextContent *_text = nullptr;
    AdaptivePostImageGallery *_gallery = nullptr;
    QWidget *_video = nullptr;
    KarvoPostActionBar *_actionBar = nullptr;
};
