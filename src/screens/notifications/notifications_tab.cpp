/*
 * Shows the notifications screen as a projection of the notifications provider's state. The first
 * show subscribes to the provider and schedules a load; state changes then arrive in rebuild,
 * which turns them into a flat list of entries and picks the skeleton, the error, the empty view
 * or the list. The adapter reads that same entry list by reference, so it has to be replaced
 * before the list view is told of changes. Taps mark a notification as read and open its target,
 * and the asynchronous steps run detached and check that the tab still exists before touching it
 * again.
 */
#include "screens/notifications/notifications_tab.h"

#include "config/theme_palette.h"
#include "models/conversation.h"
#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/lists/lazy_list_adapter.h"
#include "platform/ui/lists/lazy_list_changes.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/notifications/notifications_notifier.h"
#include "screens/chat/chat_room_screen.h"
#include "screens/community/community_detail_screen.h"
#include "screens/community/community_manage_screen.h"
#include "screens/friends/friend_requests_screen.h"
#include "screens/notifications/notification_target.h"
#include "screens/notifications/notification_tile.h"
#include "screens/post/post_detail_screen.h"
#include "services/api/chat/chat_service.h"
#include "services/chat/chat_prefetch_service.h"
#include "widgets/states/empty_state_widget.h"
#include "widgets/states/error_state_widget.h"
#include "widgets/states/list_page_body.h"
#include "widgets/states/notification_skeleton.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QTransform>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int notificationsRefreshNoticeMs = 600;
const QColor failureRed(0xF4, 0x43, 0x36);

QList<AppNotification> interactionNotifications(const QList<AppNotification> &all, bool read)
{
    QList<AppNotification> kept;
    for (const AppNotification &n : all) {
        // Chat messages are dropped from both halves. rebuild calls this once for each read state,
        // so every other notification lands in exactly one of the two lists, in the order of the
        // source.
        if (n.type != QLatin1String("message") && n.isRead == read)
            kept.append(n);
    }
    return kept;
}

// The title with its count in a blue pill.
QWidget *createSectionHeader()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 18, 16, 8);
    layout->setSpacing(8);
    auto *title = new QLabel;
    // bindRow finds the two labels by these object names and uses the result without a null check,
    // so the names must stay the same in both places.
    title->setObjectName(QStringLiteral("sectionTitle"));
    title->setTextFormat(Qt::PlainText);
    setFontStyle(title, 15, QFont::ExtraBold);
    auto *pill = new QLabel;
    pill->setObjectName(QStringLiteral("sectionCount"));
    QColor pillColour = AppColors::accent();
    pillColour.setAlphaF(0.08f);
    pill->setStyleSheet(QStringLiteral("QLabel#sectionCount { color: %1; background: %2; border-radius: 9px; "
                                       "padding: 1px 8px; font-size: 12px; font-weight: bold; }")
                            .arg(AppColors::accent().name(), pillColour.name(QColor::HexArgb)));
    layout->addWidget(title);
    layout->addWidget(pill);
    layout->addStretch(1);
    followTheme(title, [title] { setTextColor(title, AppColors::textPrimary()); });
    return row;
}

// The folded earlier notifications: a bordered box with their number and an arrow.
class ReadToggleRow : public QWidget {
public:
    explicit ReadToggleRow(std::function<void()> onTap) : _onTap(std::move(onTap))
    {
        // The box sits inside outer margins, and the whole row including those margins takes the
        // tap.
        setCursor(Qt::PointingHandCursor);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(12, 8, 12, 8);
        _box = new QWidget;
        _box->setObjectName(QStringLiteral("readToggleBox"));
        _box->setAttribute(Qt::WA_StyledBackground);
        auto *row = new QHBoxLayout(_box);
        row->setContentsMargins(14, 10, 12, 10);
        row->setSpacing(8);
        _icon = new SvgIconView(QStringLiteral("assets/icons/done_all.svg"), QSize(18, 18));
        _label = new QLabel;
        _label->setObjectName(QStringLiteral("readToggleText"));
        setFontStyle(_label, 14, QFont::Bold);
        _arrow = new QLabel;
        _arrow->setFixedSize(20, 20);
        row->addWidget(_icon);
        row->addWidget(_label);
        row->addStretch(1);
        row->addWidget(_arrow);
        outer->addWidget(_box);
        followTheme(this, [this] { applyColours(); });
    }

    void bind(int count, bool expanded)
    {
        // The number is joined with + instead of being written into a style or rich text; the
        // label shows "稍早动态 (3)" for a count of 3.
        _label->setText(QStringLiteral("稍早动态 (") + QString::number(count) + QLatin1Char(')'));
        // Kept because a later theme change redraws the arrow without a new bind.
        _expanded = expanded;
        applyColours();
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
        QWidget::mouseReleaseEvent(event);
    }

private:
    void applyColours()
    {
        _box->setStyleSheet(QStringLiteral("QWidget#readToggleBox { background: %1; border: 1px solid %2; "
                                           "border-radius: 16px; }")
                                .arg(AppColors::surface().name(), AppColors::borderDivider().name()));
        _icon->setTint(AppColors::textSecondary());
        setTextColor(_label, AppColors::textSecondary());
        // The pixmap is rendered in a fixed colour and at the screen's pixel ratio, so it has to
        // be made again whenever the theme changes. One asset serves both states: turned by 180
        // degrees it points up for the open section.
        const QPixmap arrow = SvgIcon::pixmap(QStringLiteral("assets/icons/expand_more.svg"), QSize(20, 20),
                                              AppColors::textSecondary(), devicePixelRatioF());
        _arrow->setPixmap(_expanded ? arrow.transformed(QTransform().rotate(180)) : arrow);
    }

    std::function<void()> _onTap;
    QWidget *_box;
    SvgIconView *_icon;
    QLabel *_label;
    QLabel *_arrow;
    bool _expanded = false;
};

// The screen's rows by kind: headers, the toggle and notification tiles.
class EntryAdapter : public LazyListAdapter {
public:
    // The entries are held by reference to the tab's own list: a list assigned there is visible
    // here at once, and the adapter must not outlive it. Whether the earlier part is open is asked
    // through a callback at bind time, so no second copy of that flag can go stale.
    EntryAdapter(const QList<NotificationsTab::Entry> &entries, std::function<void()> toggle,
                 std::function<void(const AppNotification &)> tap, std::function<bool()> expanded)
        : _entries(entries), _toggle(std::move(toggle)), _tap(std::move(tap)), _expanded(std::move(expanded))
    {
    }

    int count() const override { return int(_entries.size()); }
    // The enum value doubles as the list's row kind; createRow casts it back, and the casts in
    // bindRow rely on a row being bound only to entries of the kind it was created for.
    int kindOf(int index) const override { return int(_entries.at(index).kind); }

    QWidget *createRow(int kind) override
    {
        switch (NotificationsTab::EntryKind(kind)) {
        case NotificationsTab::EntryKind::sectionHeader:
            return createSectionHeader();
        case NotificationsTab::EntryKind::readToggle:
            return new ReadToggleRow(_toggle);
        case NotificationsTab::EntryKind::notification:
            break;
        }
        auto *tile = new NotificationTile;
        // The notification is read from the tile at the moment of the tap, not captured here,
        // because a recycled tile may have been bound to another one since. The tile is also the
        // connection's context, so the connection ends with it.
        QObject::connect(tile, &NotificationTile::tapped, tile, [tile, tap = _tap] { tap(tile->notification()); });
        return tile;
    }

    void bindRow(QWidget *row, int index) override
    {
        const NotificationsTab::Entry &entry = _entries.at(index);
        switch (entry.kind) {
        case NotificationsTab::EntryKind::sectionHeader:
            row->findChild<QLabel *>(QStringLiteral("sectionTitle"))->setText(entry.title);
            row->findChild<QLabel *>(QStringLiteral("sectionCount"))->setText(QString::number(entry.count));
            return;
        case NotificationsTab::EntryKind::readToggle:
            static_cast<ReadToggleRow *>(row)->bind(entry.count, _expanded());
            return;
        case NotificationsTab::EntryKind::notification:
            static_cast<NotificationTile *>(row)->bind(entry.notification);
            return;
        }
    }

private:
    const QList<NotificationsTab::Entry> &_entries;
    std::function<void()> _toggle;
    std::function<void(const AppNotification &)> _tap;
    std::function<bool()> _expanded;
};

} // namespace

// Builds the page around a body that can be swapped, with the skeleton in place from the start. No
// data is asked for here; that waits for the first show.
NotificationsTab::NotificationsTab(QWidget *parent)
    : QWidget(parent), _body(new ListPageBody), _refreshNotice(new QLabel(QStringLiteral("刷新成功"), this))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppBar(QStringLiteral("通知")));
    column->addWidget(_body, 1);
    // The callbacks capture this without a guard, which holds because the tab owns the adapter and
    // deletes the body with its rows first.
    _adapter = std::make_unique<EntryAdapter>(
        _entries, [this] { toggleEarlier(); }, [this](const AppNotification &n) { _onNotificationTap(n); },
        [this] { return _showEarlier; });
    // The notice is a child of the tab but in no layout, so it floats over the body and moves
    // nothing when it appears; showRefreshNotice places it by hand.
    _refreshNotice->setAlignment(Qt::AlignCenter);
    _refreshNotice->hide();
    followTheme(_refreshNotice, [notice = _refreshNotice] {
        notice->setStyleSheet(QStringLiteral("color: %1; background: %2; font-size: 13px;")
                                  .arg(AppColors::accent().name(), AppColors::background().name()));
    });
    _body->show(new NotificationSkeleton, QStringLiteral("skeleton"));
}

// Members are destroyed before the QWidget base deletes its children, so without the explicit
// delete the list would still exist when the adapter is already gone.
NotificationsTab::~NotificationsTab()
{
    // The list goes before the adapter it reads from.
    delete _body;
}

QString NotificationsTab::bodyKind() const
{
    return _body->kind();
}

QWidget *NotificationsTab::body() const
{
    return _body->current();
}

LazyListView *NotificationsTab::list() const
{
    return _body->list();
}

void NotificationsTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // exchange returns the old value, so the rest runs on the first show alone; coming back to the
    // tab later neither subscribes twice nor loads again from here.
    if (std::exchange(_started, true))
        return;
    _container = ProviderContainer::of(this);
    if (!_container)
        return;
    // Each state change ends in rebuild, which reads the state from the container itself and
    // ignores the argument.
    _subscription = _container->listen(
        notificationsProvider, [this](const NotificationsState &) { rebuild(); }, true);
    // Starts the load on a later turn of the event loop, after showEvent has returned. With the
    // tab as context, the call is dropped if the tab is destroyed first.
    QTimer::singleShot(0, this, [this] { _loadInitialNotifications(); });
}

// The list kept from the cache or from before is shown meanwhile; it may hold
// no more than what was pushed while the screen was closed, so opening the
// screen always asks for the first page.
void NotificationsTab::_loadInitialNotifications()
{
    if (!_container)
        return;
    startDetached(_container->readNotifier(notificationsProvider).loadNotifications(true),
                  QStringLiteral("notifications load"));
}

// Loads the first page again and then shows the notice. Both the list's refresh gesture and the
// error view's retry button end here; the new rows themselves arrive through the subscription, not
// through this method.
QCoro::Task<> NotificationsTab::_refresh()
{
    if (!_container)
        co_return;
    // The tab can be closed while the load is running, so nothing of this may be touched after the
    // await until the guarded pointer has been checked.
    QPointer<NotificationsTab> self(this);
    QCoro::Task<> loading = _container->readNotifier(notificationsProvider).loadNotifications(true);
    co_await std::move(loading);
    if (self)
        showRefreshNotice();
}

QCoro::Task<> NotificationsTab::_loadMore()
{
    if (!_container || _loadingMore)
        co_return;
    // Raised before the await: further requests that the list sends while a page is loading return
    // at the check above instead of asking for the same page twice.
    _loadingMore = true;
    QPointer<NotificationsTab> self(this);
    QCoro::Task<> loading = _container->readNotifier(notificationsProvider).loadNotifications();
    co_await std::move(loading);
    if (self)
        _loadingMore = false;
}

void NotificationsTab::showRefreshNotice()
{
    // The notice belongs to a visible list; over the error or the empty view there is nothing it
    // could confirm.
    if (!list())
        return;
    // The body's top edge is the lower edge of the app bar, so the strip covers the first 32
    // pixels of the list. The size is taken anew each time because no layout keeps it up to date.
    _refreshNotice->setGeometry(0, _body->y(), width(), 32);
    _refreshNotice->show();
    _refreshNotice->raise();
    QTimer::singleShot(notificationsRefreshNoticeMs, _refreshNotice, &QWidget::hide);
}

void NotificationsTab::toggleEarlier()
{
    // The flag is an input of _buildNotificationEntries, so the flip has to come before the
    // rebuild that adds or removes the earlier rows.
    _showEarlier = !_showEarlier;
    rebuild();
}

// Flattens the two groups into rows. With 2 unread and 3 read ones, the folded list has 4 rows: a
// header, 2 tiles and the toggle. Unfolded it has 8, as a second header and 3 tiles follow. An
// empty group adds no rows, so two empty groups give an empty list, which rebuild takes as the
// sign for the empty view.
QList<NotificationsTab::Entry> NotificationsTab::_buildNotificationEntries(const QList<AppNotification> &unread,
                                                                           const QList<AppNotification> &read,
                                                                           bool showEarlier)
{
    QList<Entry> entries;
    if (!unread.isEmpty()) {
        entries.append(Entry{EntryKind::sectionHeader, QStringLiteral("新的互动"), int(unread.size())});
        for (const AppNotification &n : unread)
            entries.append(Entry{EntryKind::notification, {}, 0, n});
    }
    if (!read.isEmpty()) {
        entries.append(Entry{EntryKind::readToggle, {}, int(read.size())});
        if (showEarlier) {
            entries.append(Entry{EntryKind::sectionHeader, QStringLiteral("稍早动态"), int(read.size())});
            for (const AppNotification &n : read)
                entries.append(Entry{EntryKind::notification, {}, 0, n});
        }
    }
    return entries;
}

// Gives each row an identity and a fingerprint of its content, from which two entry lists can be
// compared. The order matches the entries one to one.
QList<LazyListRowKey> NotificationsTab::rowKeys(const QList<Entry> &entries)
{
    QList<LazyListRowKey> keys;
    keys.reserve(entries.size());
    for (const Entry &entry : entries) {
        if (entry.kind == EntryKind::notification) {
            // Notification 42 keeps the identity "n42" while its JSON follows its fields, so a
            // changed notification counts as the same row with new content, not as one removed and
            // another added.
            keys.append({QStringLiteral("n%1").arg(entry.notification.id),
                         QJsonDocument(entry.notification.toJson()).toJson(QJsonDocument::Compact)});
        } else {
            // The two section headers share a kind, and the title tells them apart. The count is
            // in the second part, so going from 5 to 4 changes the content and leaves the identity
            // alone.
            keys.append(
                {QStringLiteral("%1:%2").arg(int(entry.kind)).arg(entry.title), QByteArray::number(entry.count)});
        }
    }
    return keys;
}

// Brings the body in line with the provider's state. The order of the branches matters: loading
// and error replace the page only while there are no notifications at all, so a refresh that fails
// keeps the rows already shown. Whatever is left goes to the empty view or the list.
void NotificationsTab::rebuild()
{
    if (!_container)
        return;
    const NotificationsState &state = _container->read(notificationsProvider);
    // The entries on screen are kept before they are replaced, as the row changes further down are
    // worked out from old against new.
    const QList<Entry> shownEntries = _entries;
    _entries = _buildNotificationEntries(interactionNotifications(state.notifications, false),
                                         interactionNotifications(state.notifications, true), _showEarlier);
    if (state.isInitialLoading && state.notifications.isEmpty()) {
        // A skeleton that is already there stays, so repeated state changes during the first load
        // don't build it anew.
        if (_body->kind() != QLatin1String("skeleton"))
            _body->show(new NotificationSkeleton, QStringLiteral("skeleton"));
        return;
    }
    if (state.error && state.notifications.isEmpty()) {
        // The retry callback is held by the error widget, so it gets a guarded pointer to the tab
        // and does nothing once the tab is gone.
        QPointer<NotificationsTab> self(this);
        _body->show(new ErrorStateWidget(
                        *state.error,
                        [self] {
            if (self)
                startDetached(self->_refresh(), QStringLiteral("notifications retry"));
                        }),
                    QStringLiteral("error"));
        return;
    }
    // The test is on the entries and not on the state: when the state holds chat messages alone,
    // the notifications are not empty but there is no row to show.
    if (_entries.isEmpty()) {
        _body->show(new EmptyStateWidget(QStringLiteral("assets/icons/notifications_none.svg"),
                                         QStringLiteral("暂无通知"), QStringLiteral("当有人与你互动时会出现在这里"),
                                         64),
                    QStringLiteral("empty"));
        return;
    }
    // Read before showList changes the kind; it separates a list that must be created from one
    // that can be updated in place.
    const bool fresh = _body->kind() != QLatin1String("list");
    if (!fresh && list()) {
        // A mark-read or a pushed notification: only the rows it touches change.
        applyRowChanges(*list(), rowKeys(shownEntries), rowKeys(_entries));
        return;
    }
    QPointer<NotificationsTab> self(this);
    // The adapter is passed as a plain pointer and stays owned by the tab. The closure is what the
    // list runs for a refresh, and by awaiting _refresh it ends when the load has ended.
    _body->showList(_adapter.get(), 84, [self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<> refreshing = self->_refresh();
        co_await std::move(refreshing);
    });
    // Connected once for each newly made list; doing it on every rebuild would send several
    // requests for one scroll to the end.
    if (fresh && list()) {
        connect(list(), &LazyListView::loadMoreRequested, this, [this] {
            // hasMore is read when the request comes, so after the last page further scrolling
            // starts nothing.
            if (_container && _container->read(notificationsProvider).hasMore)
                startDetached(_loadMore(), QStringLiteral("notifications load more"));
        });
    }
}

// Marks the notification as read and opens its target side by side: the page doesn't wait for the
// server's answer. A notification without a target is still marked as read.
void NotificationsTab::_onNotificationTap(const AppNotification &notification)
{
    if (!notification.isRead)
        startDetached(_markRead(notification.id), QStringLiteral("notification mark read"));
    const NotificationTarget target = NotificationTarget::of(notification);
    // Copied out so that the page factories below hold a plain number and don't depend on the
    // notification, which belongs to a tile that may be bound again.
    const qint64 id = target.id;
    switch (target.kind) {
    case NotificationTarget::Kind::postDetail:
        open([id] { return new PostDetailScreen(id); });
        return;
    case NotificationTarget::Kind::friendRequests:
        open([] { return new FriendRequestsScreen; });
        return;
    // This target can't be opened directly: the notification knows the user, while the chat screen
    // needs a conversation that has to be fetched first.
    case NotificationTarget::Kind::chatWithSender:
        startDetached(_startChatFromNotification(id), QStringLiteral("chat from notification"));
        return;
    case NotificationTarget::Kind::communityManage:
        open([id] { return new CommunityManageScreen(id); });
        return;
    case NotificationTarget::Kind::communityDetail:
        open([id] { return new CommunityDetailScreen(id); });
        return;
    case NotificationTarget::Kind::nothing:
        return;
    }
}

void NotificationsTab::open(std::function<QWidget *()> page)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    // The lambda captures nothing and takes what it needs as parameters, because a coroutine keeps
    // its parameters in its own frame, while captures would die with the lambda object when open
    // returns. The guarded pointer covers a navigator that goes away in the meantime.
    auto pushing = [](QPointer<Navigator> navigator, std::function<QWidget *()> page) -> QCoro::Task<> {
        if (!navigator)
            co_return;
        QCoro::Task<QVariant> pushed = navigator->push(std::make_unique<PageRoute>(RouteSettings{}, std::move(page)));
        co_await std::move(pushed);
    };
    startDetached(pushing(QPointer<Navigator>(navigator), std::move(page)), QStringLiteral("open from notification"));
}

QCoro::Task<> NotificationsTab::_markRead(qint64 id)
{
    if (!_container)
        co_return;
    try {
        QCoro::Task<> marking = _container->readNotifier(notificationsProvider).markAsRead(id);
        co_await std::move(marking);
    } catch (...) {
        // A failed mark-read only leaves the tile unread.
    }
}

// Gets or creates the conversation with that user, then opens the chat room. The guard is checked
// after the await and once more in the handler, since both paths use the tab.
QCoro::Task<> NotificationsTab::_startChatFromNotification(qint64 userId)
{
    QPointer<NotificationsTab> self(this);
    try {
        QCoro::Task<RawApiResponse> asking = ChatService::instance().getOrCreateConversation(userId);
        const RawApiResponse response = co_await std::move(asking);
        if (!self)
            co_return;
        if (!response.success || !response.data) {
            const QString message = response.message.value_or(QString());
            // The server's own message is preferred; a missing and an empty one both fall back to
            // the fixed text.
            showFailure(message.isEmpty() ? QStringLiteral("无法打开聊天") : message);
            co_return;
        }
        const QJsonObject data = response.data->toObject();
        // Two shapes of the answer are accepted: the conversation under a "conversation" key, or
        // the data object being the conversation itself.
        const QJsonValue chosen =
            data.contains(QLatin1String("conversation")) ? data.value(QLatin1String("conversation")) : QJsonValue(data);
        QJsonObject conversationJson = chosen.toObject();
        const QJsonValue otherUser = data.value(QLatin1String("other_user"));
        const QJsonValue present = conversationJson.value(QLatin1String("other_user"));
        // In the wrapped shape the other user can stand beside the conversation: {"conversation":
        // {"id": 7}, "other_user": {...}} becomes one object with both. A user already inside the
        // conversation wins; a null one counts as missing.
        if (!otherUser.isUndefined() && (present.isUndefined() || present.isNull()))
            conversationJson.insert(QStringLiteral("other_user"), otherUser);
        const Conversation conversation = Conversation::fromJson(conversationJson);
        // Runs beside the opening of the chat, which neither waits for it nor depends on its
        // success.
        startDetached(ChatPrefetchService::instance().prefetchPrivateConversation(conversation.id),
                      QStringLiteral("chat prefetch"));
        // The conversation is captured by value, as the page may be built after this coroutine has
        // finished.
        open([conversation] { return new ChatRoomScreen(conversation); });
    } catch (...) {
        if (self)
            showFailure(QStringLiteral("打开聊天失败"));
    }
}

void NotificationsTab::showFailure(const QString &message)
{
    // The host is looked up from this widget, so callers coming back from an await must have
    // checked that the tab still exists.
    SnackBarHost::of(this).show(SnackBarRequest{message, failureRed, SnackBarRequest::standardDuration});
}
