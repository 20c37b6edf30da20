#pragma once

#include "models/post.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class KarvoAnimatedLikeIcon;
class PageView;
class QLabel;
class VerticalStatButton;
class ZoomableImageView;

// One post page of the enhanced media viewer: the post's pictures paged
// sideways and zoomable (a broken-picture mark without any), the author, the
// caption and the age at the bottom left, and at the right a column with the
// author's avatar and the like, comment and view counters. It shows the post
// it is given and reports the user's actions; the viewer owns the post.
class EnhancedMediaPostPage : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(int index)> mediaPageChanged;
        std::function<void()> openAuthor;
        std::function<void()> like;
        std::function<void()> openComments;
        std::function<void(const QString &topic)> openTopic;
        std::function<void(const QString &userName)> openMention;
    };

    // `pictureUrls` are resolved already; the pictures start at `startPicture`.
    EnhancedMediaPostPage(const Post &post, const QStringList &pictureUrls, int startPicture, Actions actions,
                          QWidget *parent = nullptr);

    // Shows the post's current like state and counters.
    void setPost(const Post &post);
    const Post &post() const { return _post; }

    // Null without pictures.
    PageView *pictures() const { return _pictures; }
    ZoomableImageView *pictureAt(int index) const;
    QString authorName() const;
    KarvoAnimatedLikeIcon *likeIcon() const { return _likeIcon; }
    VerticalStatButton *likeButton() const { return _like; }
    VerticalStatButton *commentButton() const { return _comments; }
    VerticalStatButton *viewButton() const { return _views; }
    // The author's avatar in the counter column.
    QWidget *avatar() const { return _avatar; }
    QWidget *infoBlock() const { return _info; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildPicture(int index) const;
    QWidget *buildInfo();
    QWidget *buildStats();
    QWidget *buildAvatar();
    void placeOverlays();

    Post _post;
    QStringList _urls;
    Actions _actions;
    PageView *_pictures = nullptr;
    QWidget *_noPictures = nullptr;
    QWidget *_info = nullptr;
    QLabel *_name = nullptr;
    QWidget *_stats = nullptr;
    QWidget *_avatar = nullptr;
    KarvoAnimatedLikeIcon *_likeIcon = nullptr;
    VerticalStatButton *_like = nullptr;
    VerticalStatButton *_comments = nullptr;
    VerticalStatButton *_views = nullptr;
};
