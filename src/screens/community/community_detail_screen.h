#pragma once

#include "platform/async/single_run.h"
#include "platform/providers/provider_subscription.h"
#include "platform/ui/lists/lazy_list_adapter.h"
#include "providers/community/community_detail_state.h"
#include "providers/feed/post_like_toggle.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include <qcorotask.h>

class CommunityDetailNotifier;
class ListPageBody;
class ProviderContainer;
class QAbstractButton;
class QMenu;
class QToolButton;

// The home page of one community: banner, avatar, name, counts, description
// and rules, the membership actions (chat, join, leave, post), and the posts
// in the order "最新" or "热门" with likes. A back button and, for members and
// managers, a menu (manage, members, leave, disband) lie over the banner.
//
// Shows the state kept for its own community id, found through the provider
// container it is placed under; every request names that id. Menus only
// hide what a role cannot do: the server decides, and a refused action shows
// its message and changes nothing. UI thread only; every awaited step checks
// that the screen still exists.
class CommunityDetailScreen : public QWidget, private LazyListAdapter {
    Q_OBJECT
public:
    struct MenuEntry {
        QString value; // empty for the divider
        QString label;
        bool destructive = false;
    };

    explicit CommunityDetailScreen(qint64 communityId, QWidget *parent = nullptr);
    ~CommunityDetailScreen() override;

    qint64 communityId() const { return _communityId; }
    const CommunityDetailState &state() const { return _state; }
    // "loading", "error", "missing" or "list".
    QString mainViewKind() const;
    QWidget *mainView() const;
    ListPageBody *body() const { return _body; }
    QWidget *overlay() const { return _overlay; }
    QToolButton *backButton() const { return _back; }
    QToolButton *moreButton() const { return _more; }
    // The action row's buttons, left to right.
    QList<QAbstractButton *> actionButtons() const;
    bool isJoinOrLeaveRunning() const { return _joinOrLeaveRunning; }
    bool isLikeRunning(qint64 postId) const { return _likes.isRunning(postId); }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum Kind { headerRow, toolbarRow, progressRow, postRow, emptyRow };

    int count() const override;
    int kindOf(int index) const override;
    QWidget *createRow(int kind) override;
    void bindRow(QWidget *row, int index) override;

    CommunityDetailNotifier *notifier() const;
    void _build(const CommunityDetailState &state);
    QWidget *_buildCommunityHeader(const Community &community);
    QWidget *_buildActionButtons(const Community &community);
    QWidget *_buildDynamicToolbar();
    QWidget *_buildPostEmptyState();
    void _updateCoverOverlayControls();
    void _openMenu();
    void _reloadSquare();
    void _showSnackBar(const QString &text);
    void placeOverlay();
    bool eventFilter(QObject *watched, QEvent *event) override;

    qint64 _communityId;
    QPointer<ProviderContainer> _container;
    ProviderSubscription _subscription;
    CommunityDetailState _state;
    SingleRun _pageRun; // the chat or the composer it opened, until it is closed
    bool _joinOrLeaveRunning = false;
    PostLikeToggle _likes;
    QMetaObject::Connection _likeSubscription;
    ListPageBody *_body;
    QWidget *_overlay;
    QToolButton *_back;
    QToolButton *_more;
    QPointer<QWidget> _actionRow;
    QList<MenuEntry> _buildMenuItems(const Community &community) const;
    QCoro::Task<> _handleMenuAction(QString value);
    QCoro::Task<> _handleJoin();
    QCoro::Task<> _handleLeave();
    QCoro::Task<> _confirmDisband();
    QCoro::Task<> _togglePostLike(Post post);
    QCoro::Task<> _navigateToCreatePost();
    QCoro::Task<> _openChat();
    void _showMembers();
    void _sortBy(bool hot);
    friend class CommunityDetailScreenTestAccess;
};
