#pragma once

#include "platform/providers/provider_subscription.h"
#include "platform/ui/lists/callback_list_adapter.h"
#include "screens/friends/friend_request_item.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcorotask.h>

class LazyListView;
class QStackedWidget;
class QTabBar;
class ListPageBody;
struct PendingFriendRequests;

// The friend requests others sent to the signed-in user ("向我请求的") and the
// ones the user sent ("我发起的"): accept or reject a received one, withdraw a
// sent one. Shows the last lists kept in the cache at once, then what the
// server answers; each tab loads and fails on its own. A request leaves its
// list only once the server agreed, and one request runs one action at a time.
// Reaches the notification list and the conversation list through the
// provider container it is placed under, found when first shown.
class FriendRequestsScreen : public QWidget {
    Q_OBJECT
public:
    enum class Tab { received, sent };

    static const QString receivedCacheKey; // "friends:requests:received"
    static const QString sentCacheKey;     // "friends:requests:sent"
    static constexpr qint64 cacheSeconds = 300;

    explicit FriendRequestsScreen(QWidget *parent = nullptr);
    ~FriendRequestsScreen() override;

    const QList<FriendRequestItem> &items(Tab tab) const { return page(tab).items; }
    bool isLoading(Tab tab) const { return page(tab).isLoading; }
    const std::optional<QString> &error(Tab tab) const { return page(tab).error; }
    const QSet<qint64> &processing() const { return _processing; }
    // What a tab's body shows, for tests: "skeleton", "error", "empty" or "list".
    QString bodyKind(Tab tab) const;
    QWidget *body(Tab tab) const;
    LazyListView *list(Tab tab) const;
    QTabBar *tabBar() const { return _tabs; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class Action { accept, reject, cancel };

    struct Page {
        explicit Page(Tab shownTab) : tab(shownTab) {}

        Tab tab;
        QList<FriendRequestItem> items;
        bool isLoading = true;
        std::optional<QString> error;
        ListPageBody *body = nullptr;
        std::unique_ptr<CallbackListAdapter> adapter;
    };

    Page &page(Tab tab) { return tab == Tab::received ? _received : _sent; }
    const Page &page(Tab tab) const { return tab == Tab::received ? _received : _sent; }
    static const QString &cacheKey(Tab tab);

    void followPending(const PendingFriendRequests &pending);
    QCoro::Task<> loadCachedTab(Tab tab);
    QCoro::Task<> loadTab(Tab tab);
    QCoro::Task<> act(qint64 requestId, Action action);
    void afterAccepted();
    void _showSnackBar(const QString &message, bool error = false);

    QWidget *buildPage(Page &page);
    void buildTab(Tab tab);
    QWidget *createRow(Tab tab);
    void bindRow(Tab tab, QWidget *row, int index);
    void openProfile(Tab tab, int index);

    Page _received{Tab::received};
    Page _sent{Tab::sent};
    QSet<qint64> _processing;
    bool _started = false;
    ProviderSubscription _pendingSubscription;
    QTabBar *_tabs;
    QStackedWidget *_pages;
    QCoro::Task<> _loadCached();
    QCoro::Task<> _loadAll();
    QCoro::Task<> _loadReceived();
    QCoro::Task<> _loadSent();
    QCoro::Task<> _accept(qint64 requestId);
    QCoro::Task<> _reject(qint64 requestId);
    QCoro::Task<> _cancel(qint64 requestId);
};
