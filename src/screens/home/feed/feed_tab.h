#pragma once

#include "platform/providers/provider_subscription.h"
#include "providers/feed/new_post_holder.h"
#include "providers/feed/post_interaction_notifier.h"
#include "screens/home/feed/feed_tab_rows.h"
#include "screens/home/feed/feed_track.h"
#include "widgets/post/post_card_services.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

class CollapsingTabHeader;
class KarvoHeaderAvatar;
class LazyListView;
class PlindorFeedTabBar;
class ProviderContainer;
class QLabel;

// The first tab of the home screen: a header with the user's avatar and the
// product name that slides away with the home bar, the bar of the two
// timelines, and the shown timeline's posts as cards in a recycling list with
// refresh (F5, or pulling past the top) and more posts as the end comes near.
// Everything shown comes from the feed state; the tab keeps only the selected
// timeline and whether a refresh runs. It follows like and view changes made
// elsewhere, and puts a post the user has just written at the top. It finds
// the application's provider container once it is placed in the window.
class FeedTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int refreshedNoticeMs = 600;

    // The composer puts a new post here; the shown feed tab takes it.
    static NewPostHolder &newPostNotifier();

    explicit FeedTab(PostCardServices services = PostCardServices::app(), QWidget *parent = nullptr);
    ~FeedTab() override;

    CollapsingTabHeader *header() const { return _ui.header; }
    KarvoHeaderAvatar *avatar() const { return _ui.avatar; }
    PlindorFeedTabBar *trackBar() const { return _ui.trackBar; }
    LazyListView *list() const { return _ui.list; }
    QLabel *refreshNotice() const { return _ui.refreshNotice; }
    const FeedTabRows &rows() const { return _rows; }
    const FeedTrack &selectedTrack() const { return _selectedTrack; }
    bool isRefreshing() const { return _refreshing; }

protected:
    bool event(QEvent *event) override;

private:
    struct Ui {
        CollapsingTabHeader *header = nullptr;
        KarvoHeaderAvatar *avatar = nullptr;
        QLabel *title = nullptr;
        PlindorFeedTabBar *trackBar = nullptr;
        LazyListView *list = nullptr;
        QLabel *refreshNotice = nullptr;
    };

    void buildUi();
    void attachTo(ProviderContainer &container);
    void showState();
    void _onNewPost();
    void _onPostLikeEvent(const PostLikeEvent &event);
    void _onPostViewEvent(const PostViewEvent &event);
    void _openPost(const Post &post);
    // The post's page with the caret in its comment field.
    void _openComments(const Post &post);
    void onScrolled(int value);
    void showRefreshNotice(const QString &text, bool keep);
    void applyColours();
    static QCoro::Task<> _refreshPostsInBackground(QPointer<FeedTab> self);

    Ui _ui;
    FeedTabRows _rows;
    PostCardServices _services;
    FeedTrack _selectedTrack = FeedTrack::all().first();
    bool _refreshing = false;
    QPointer<ProviderContainer> _container;
    ProviderSubscription _feed;
    ProviderSubscription _barVisible;
    ProviderSubscription _session;
    int _lastScrollValue = 0;
    QCoro::Task<> _refreshPosts();
    QCoro::Task<> _loadPosts();
    QCoro::Task<> _toggleLike(Post post);
    void _selectTrack(const FeedTrack &track);
    friend class FeedTabTestAccess;
};
