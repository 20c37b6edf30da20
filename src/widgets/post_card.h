#pragma once

#include "models/post.h"
#include "providers/blocking/block_action_result.h"
#include "services/api/api_response.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcorotask.h>

class KarvoPostActionBar;
class PostAuthorMetaLine;
class RichTextContent;
class AdaptivePostImageGallery;
class InlineVideoPlayer;

// One post in a timeline: the author's avatar, the author line with the
// more button, the text with clickable topics, the pictures, the video and
// the action bar, over a divider. The card never changes its post: likes,
// counts and removal are the caller's through the callbacks. It owns the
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
    };

    // What the card reaches beyond itself. appServices() answers from the
    // application's state and services; tests give their own.
    struct Services {
        std::function<std::optional<qint64>(QWidget *from)> signedInUserId;
        std::function<QCoro::Task<RawApiResponse>(qint64 postId, QString reason)> reportPost;
        std::function<QCoro::Task<RawApiResponse>(qint64 postId)> deletePost;
        std::function<QCoro::Task<RawApiResponse>(qint64 postId)> getPostStats;
        std::function<QCoro::Task<BlockActionResult>(QWidget *from, qint64 userId)> blockUser;
        std::function<void(QWidget *from, const User &user)> openUserProfile;
        std::function<void(QWidget *from, const QString &topic)> openTopic;
        std::function<void(QWidget *from, const Post &post)> repost;
        std::function<void(QWidget *from, const Post &post)> share;
    };
    static Services appServices();

    struct ReportOption {
        QString reason; // the key sent to the server
        QString label;
    };
    static const QList<ReportOption> &reportOptions();

    PostCard(Post post, Callbacks callbacks, std::optional<QList<Post>> posts = std::nullopt,
             Services services = appServices(), QWidget *parent = nullptr);

    const Post &post() const { return _post; }
    QWidget *avatar() const { return _avatar; }
    PostAuthorMetaLine *authorLine() const { return _authorLine; }
    QWidget *moreButton() const { return _moreButton; }
    RichTextContent *text() const { return _text; }
    AdaptivePostImageGallery *gallery() const { return _gallery; }
    InlineVideoPlayer *video() const { return _video; }
    QWidget *quote() const { return _quote; }
    KarvoPostActionBar *actionBar() const { return _actionBar; }

    // The steps of the menu; each runs to its end (or stops when the card is gone).
    QCoro::Task<> _showPostActions();
    QCoro::Task<> _showReportDialog();
    QCoro::Task<> _showBlockConfirmDialog();
    QCoro::Task<> _showDeleteConfirmDialog();
    QCoro::Task<> _showPostStats();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_buildNormalPostContentColumn();
    QWidget *_buildCompactMoreButton();
    void _openUserProfile();
    void showSnackBar(const QString &text, QColor background = {});

    Post _post;
    Callbacks _callbacks;
    std::optional<QList<Post>> _posts;
    Services _services;
    QWidget *_avatar = nullptr;
    PostAuthorMetaLine *_authorLine = nullptr;
    QWidget *_moreButton = nullptr;
    RichTextContent *_text = nullptr;
    AdaptivePostImageGallery *_gallery = nullptr;
    InlineVideoPlayer *_video = nullptr;
    QWidget *_quote = nullptr;
    KarvoPostActionBar *_actionBar = nullptr;
};
