#pragma once

#include "models/app_notification.h"
#include "platform/providers/provider_subscription.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include <qcorotask.h>

class LazyListAdapter;
struct LazyListRowKey;
class LazyListView;
class ListPageBody;
class ProviderContainer;
class QLabel;

// The notifications screen: the user's interaction notifications, the new
// (unread) ones first and the earlier (read) ones folded behind a toggle,
// with refresh (pull, F5), load-more at the end of the list, an empty and an
// error view. A tap marks an unread notification read without waiting and
// opens what it is about. The list and its paging live in the notification
// state of the provider container the page is placed under, found when the
// page is first shown; the page keeps only whether the earlier ones show.
class NotificationsTab : public QWidget {
    Q_OBJECT
public:
    enum class EntryKind { sectionHeader, readToggle, notification };
    struct Entry {
        EntryKind kind;
        QString title{};
        int count = 0;
        AppNotification notification{};
    };

    explicit NotificationsTab(QWidget *parent = nullptr);
    ~NotificationsTab() override;

    const QList<Entry> &entries() const { return _entries; }
    // What the body shows: "skeleton", "error", "empty" or "list".
    QString bodyKind() const;
    QWidget *body() const;
    LazyListView *list() const;
    bool showsEarlier() const { return _showEarlier; }
    void toggleEarlier();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _loadInitialNotifications();
    void rebuild();
    static QList<LazyListRowKey> rowKeys(const QList<Entry> &entries);
    QCoro::Task<> _markRead(qint64 id);
    QCoro::Task<> _startChatFromNotification(qint64 userId);
    void open(std::function<QWidget *()> page);
    void showFailure(const QString &message);
    void showRefreshNotice();

    QPointer<ProviderContainer> _container;
    ProviderSubscription _subscription;
    ListPageBody *_body;
    QLabel *_refreshNotice;
    std::unique_ptr<LazyListAdapter> _adapter;
    QList<Entry> _entries;
    bool _showEarlier = false;
    bool _started = false;
    bool _loadingMore = false;
    QCoro::Task<> _refresh();
    QCoro::Task<> _loadMore();
    void _onNotificationTap(const AppNotification &notification);
    // The rows for these unread and read notifications, in the list's order.
    static QList<Entry> _buildNotificationEntries(const QList<AppNotification> &unread,
                                                  const QList<AppNotification> &read, bool showEarlier);
    friend class NotificationsTabTestAccess;
};
