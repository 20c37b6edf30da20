#pragma once

#include "models/post.h"
#include "widgets/media/full_screen_viewer.h"
#include "widgets/media/media_viewer.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class EnhancedMediaPostPage;
class PageView;
class ViewerCounterPlate;

// A post's pictures full screen together with the post: its author, text,
// age and counters. Posts are paged vertically in the order of the list that
// opened the viewer (drag, wheel, Up/Down); the pictures of a post are paged
// sideways (drag, Left/Right) and zoom. Landing on a post records one view of
// it per viewer, the heart likes and unlikes it at once (one request at a
// time for the whole viewer, undone if the server refuses), the speech bubble
// opens its comments in a sheet, and a click on the author, a mention or a
// topic opens that profile or topic. The viewer keeps live copies of the
// posts; the rest of the client learns of its likes and views through
// PostInteractionNotifier once the server accepted them.
class EnhancedImageViewerScreen : public FullScreenViewer {
    Q_OBJECT
public:
    using SignedInCheck = std::function<bool()>;

    // The picture counter shows `initialMediaIndex` kept within the first post's pictures.
    EnhancedImageViewerScreen(QList<PostMediaItem> items, int initialPostIndex, int initialMediaIndex = 0,
                              QWidget *parent = nullptr);

    // Nothing for an empty list; otherwise the viewer fades in over the context's navigator.
    static void show(QWidget *context, const QList<PostMediaItem> &items, int initialPostIndex,
                     int initialMediaIndex = 0);

    // Whether someone is signed in, asked before a like; by default the
    // session of the application state this viewer sits in.
    void setSignedInCheck(SignedInCheck check) { _signedIn = std::move(check); }

    int currentPostIndex() const { return _currentPostIndex; }
    int currentMediaIndex() const { return _currentMediaIndex; }
    // The live copy of a post shown here.
    std::optional<Post> postState(qint64 postId) const;
    bool isLikeInFlight() const { return _likeInFlight; }
    PageView *posts() const { return _postPageController; }
    // The page of a post that is built, else null.
    EnhancedMediaPostPage *pageAt(int index) const;
    ViewerCounterPlate *counter() const { return _counter; }

private:
    static QCoro::Task<> sendLike(QPointer<EnhancedImageViewerScreen> self, qint64 postId, bool wasLiked,
                                  qint64 countBefore, qint64 optimisticCount);
    static QCoro::Task<> sendView(QPointer<EnhancedImageViewerScreen> self, qint64 postId);
    static QCoro::Task<> findUser(QPointer<EnhancedImageViewerScreen> self, QString userName);

    EnhancedMediaPostPage *buildPostPage(int index);
    Post shownPost(int index) const;
    void _onPostPageChanged(int index);
    void _onMediaPageChanged(int index);
    void _navigateToUser(const User &user);
    void _navigateToTopic(const QString &topic);
    void _recordViewIfNeeded(const Post &post);
    void applyLikeState(qint64 postId, bool isLiked, qint64 likeCount, std::optional<bool> onlyIfLiked);
    void replacePost(const Post &post);
    void setCommentCount(qint64 postId, qint64 count);
    bool isSignedIn() const;
    void showNotice(const QString &text);
    void updateCounter();
    void focusContent() override;
    void layoutContent() override;

    QList<PostMediaItem> _items;
    PageView *_postPageController = nullptr;
    int _currentPostIndex = 0;
    int _currentMediaIndex = 0;
    QHash<qint64, Post> _postStates;
    // The picture each post page shows, kept from the page's first build for the viewer's life.
    QMap<int, int> _mediaControllers;
    QSet<qint64> _viewedPosts;
    bool _likeInFlight = false;
    SignedInCheck _signedIn;
    ViewerCounterPlate *_counter = nullptr;
    // What the buttons of a page run, for the post currently shown there.
    void _toggleLike(const Post &post);
    void _openComments(const Post &post);
    void _navigateToProfileByUsername(const QString &userName);
    friend class EnhancedImageViewerScreenTestAccess;
};
