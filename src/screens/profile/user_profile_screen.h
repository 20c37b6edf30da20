#pragma once

#include "models/post.h"
#include "models/user.h"
#include "models/user_detail_request_gate.h"
#include "platform/async/single_run.h"
#include "platform/providers/provider_subscription.h"
#include "providers/blocking/blocked_authors.h"
#include "screens/profile/user_friend_status.h"

#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class FriendshipNotifier;
struct FriendshipChange;

#include <qcorotask.h>

class PostCard;
class PostListChange;
class ProgressRing;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabBar;
class QVBoxLayout;
class UserProfileActionRow;

// What another user's profile answers when it closes: the user was blocked on it.
enum class UserProfileResult { blocked };
Q_DECLARE_METATYPE(UserProfileResult)

// The profile of another user, under the page's bar (back, the user's name
// and the user's menu): cover and avatar, the header with the friend
// count, the friend actions of the current relation, and the user's posts and
// liked posts in two tabs. It starts from the opener's record with the e-mail
// taken out and shows the server's detail once it arrives (only the latest
// detail request counts). The relation changes only after the server agreed
// to an action, and one friend action runs at a time. Likes on the lists show
// at once and are undone when refused; edits, deletions and blocks made
// anywhere reach both lists. The liked posts leave out those of the users the
// account has blocked, and both lists show their quoted posts as hidden, until
// an unblock reads them again. Nothing is cached here; F5 asks the server
// again for everything shown, the liked posts too once they were read.
// Reaches the signed-in user, the block coordinator and the conversation and
// notification state through the provider container it is placed under.
// Every answer that arrives after the screen is gone is dropped.
class UserProfileScreen : public QWidget {
    Q_OBJECT
public:
    enum class Tab { posts, liked };

    explicit UserProfileScreen(User user, QWidget *parent = nullptr);
    ~UserProfileScreen() override;

    // The user shown now: the opener's copy until the detail arrives.
    const User &user() const { return _user; }
    qint64 friendCount() const { return _friendCount; }
    bool isLoadingStats() const { return _isLoadingStats; }
    const std::optional<QString> &statsError() const { return _statsError; }
    UserFriendStatus friendStatus() const { return _friendStatus; }
    std::optional<qint64> friendRequestId() const { return _friendRequestId; }
    bool friendStatusChecked() const { return _friendStatusChecked; }
    bool isActionLoading() const { return _isActionLoading; }
    bool isRefreshing() const { return _refreshing; }
    const QList<Post> &posts(Tab tab) const { return tab == Tab::posts ? _posts : _likedPosts; }
    bool isLoading(Tab tab) const { return tab == Tab::posts ? _isLoadingPosts : _isLoadingLiked; }
    const QSet<qint64> &likingPostIds() const { return _likingPostIds; }

    UserProfileActionRow *actionRow() const { return _actionRow; }
    QTabBar *tabBar() const { return _tabs; }
    // The cards of the tab shown, in list order.
    QList<PostCard *> cards() const;
    // What the shown tab holds: "loading", "empty" or "list".
    QString tabContentKind() const { return _tabContentKind; }
    // The header's texts as shown (name, handle, optional e-mail, join line, friend count).
    QStringList headerTexts() const;

    // Sets the liked flag and moves the count by `delta` (never below 0) of the
    // first post with that id in `list`. With `onlyIfLiked`, nothing changes
    // unless the post's flag still equals it; with `restoreCount`, the count is
    // put back to it when the post still shows `expectedCount`. False when
    // nothing changed.
    static bool applyLike(QList<Post> &list, qint64 postId, bool liked, qint64 delta,
                          std::optional<bool> onlyIfLiked = std::nullopt,
                          std::optional<qint64> expectedCount = std::nullopt,
                          std::optional<qint64> restoreCount = std::nullopt);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString shownName() const;
    std::optional<qint64> signedInUserId() const;
    void _showSnackBar(const QString &text, const QColor &background = {}, bool quick = true);
    // One friend action: the placeholder while `send`'s request runs, `apply` on success, the server's
    // reason on a refusal, and `fallback` (with `errorLog` logged when given) when the request fails.
    template<typename Send, typename Apply>
    QCoro::Task<> runFriendAction(Send send, Apply apply, QString errorLog, std::optional<QString> fallback);
    void reloadListsAfterNewFriend();
    // Withdraws or turns down the pending request through `send`; on success no request is left.
    template<typename Send>
    QCoro::Task<> endRequest(Send send, QString errorLog, QString fallback);

    void buildPage();
    void updateHeader();
    void updateActionRow();
    Tab shownTab() const;
    void updateTabContent();
    void followPostListChange(const PostListChange &change);
    void followBlockedAuthors(bool unblocked);
    // The liked posts were asked for: their tab is shown or holds posts.
    bool likedPostsRead() const;
    void replaceCard(Tab list, qint64 postId);
    PostCard *buildCard(const Post &post, Tab list);
    void placeOverlay();
    void openPicture(const std::optional<QString> &reference);
    void onTabChanged(int index);
    void showRefreshNote(bool done);

    User _openedWith;
    User _user;
    qint64 _friendCount = 0;
    bool _isLoadingStats = true;
    std::optional<QString> _statsError;
    UserFriendStatus _friendStatus = UserFriendStatus::none;
    std::optional<qint64> _friendRequestId;
    bool _friendStatusChecked = false;
    bool _isActionLoading = false;
    SingleRun _chatRun; // the conversation request and the room it opens
    SingleRun _unblockRun;
    bool _blocked = false; // the signed-in user blocked this user
    ProviderSubscription _blockedSubscription;
    BlockedAuthors _blockedAuthors; // whose posts the liked list leaves out and both lists' quotes hide
    ProviderSubscription _friendshipSubscription;
    QList<Post> _posts;
    bool _isLoadingPosts = false;
    bool _postsHidden = false; // the server shows this user's posts to friends only
    QList<Post> _likedPosts;
    bool _isLoadingLiked = false;
    QSet<qint64> _likingPostIds;
    UserDetailRequestGate _detailGate;
    bool _started = false;
    bool _refreshing = false;

    QScrollArea *_scroll = nullptr;
    QWidget *_column = nullptr;
    QVBoxLayout *_columnLayout = nullptr;
    QWidget *_header = nullptr;
    UserProfileActionRow *_actionRow = nullptr;
    QTabBar *_tabs = nullptr;
    QWidget *_tabContent = nullptr;
    QString _tabContentKind;
    QList<QPointer<PostCard>> _cards;
    QPushButton *_moreButton = nullptr;
    QLabel *_refreshNote = nullptr;
    ProgressRing *_refreshRing = nullptr;
    QCoro::Task<> _loadInitialUserProfileData(bool forceRefreshDetail = false);
    QCoro::Task<> _loadUserDetail(bool forceRefresh);
    QCoro::Task<> _loadStats();
    QCoro::Task<> _checkFriendStatus();
    QCoro::Task<> _loadUserPosts();
    FriendshipNotifier &friendships() const;
    void followFriendshipChange(const FriendshipChange &change);
    QCoro::Task<> _loadLikedPosts();
    QCoro::Task<> _onRefresh();
    void _retryStats();
    QCoro::Task<> _togglePostLike(qint64 postId, Tab list);
    QCoro::Task<> _sendFriendRequest();
    QCoro::Task<> _cancelRequest();
    QCoro::Task<> _acceptRequest();
    QCoro::Task<> _rejectRequest();
    QCoro::Task<> _unfriend();
    QCoro::Task<> _startChat();
    QCoro::Task<> _unblock();
    QCoro::Task<> _reportUser();
    QCoro::Task<> _blockUser();
    QCoro::Task<> _showProfileActions();
    QCoro::Task<> _showMoreOptions(bool includeUnfriend = false);
    friend class UserProfileScreenTestAccess;
};
