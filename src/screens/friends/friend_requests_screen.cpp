/*
 * Shows two lists of friend requests on tabs, each driven by its own Page. Loading code changes a
 * Page's items, isLoading and error and then calls buildTab, which picks the view from them; the
 * adapters read the items back from the same Page. The first show subscribes to the shared pending
 * list, then reads the cache, then asks the server. Button clicks run act, which marks the request
 * in _processing until the answer arrives. Coroutines that touch the screen after a suspension
 * watch it through a QPointer and stop once it is gone.
 */
#include "screens/friends/friend_requests_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/navigation/snack_bar_request.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/lists/callback_list_adapter.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/conversations/conversation_list_reload.h"
#include "providers/notifications/notifications_notifier.h"
#include "providers/profile/friendship_notifier.h"
#include "providers/profile/pending_friend_requests.h"
#include "services/api/api_failure_message.h"
#include "services/api/social/friend_service.h"
#include "services/cache/data_layer.h"
#include "utils/app_date_utils.h"
#include "widgets/pill_action_button.h"
#include "widgets/states/empty_state_widget.h"
#include "widgets/states/error_state_widget.h"
#include "widgets/states/friend_skeleton.h"
#include "widgets/states/list_page_body.h"
#include "widgets/user_list_row.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <stdexcept>

const QString FriendRequestsScreen::receivedCacheKey = QStringLiteral("friends:requests:received");
const QString FriendRequestsScreen::sentCacheKey = QStringLiteral("friends:requests:sent");

namespace {

const QColor failureRed(0xF4, 0x43, 0x36);

QList<FriendRequestItem> itemsOf(const QJsonArray &list)
{
    QList<FriendRequestItem> items;
    for (const QJsonValue &element : list)
        items.append(FriendRequestItem::fromJson(element));
    return items;
}

// Takes the display name, then the username, then the fallback, passing over empty ones.
QString nameOf(const std::optional<User> &user, const QString &fallback)
{
    if (user && user->displayName && !user->displayName->isEmpty())
        return *user->displayName;
    if (user && !user->username.isEmpty())
        return user->username;
    return fallback;
}

} // namespace

const QString &FriendRequestsScreen::cacheKey(Tab tab)
{
    return tab == Tab::received ? receivedCacheKey : sentCacheKey;
}

FriendRequestsScreen::FriendRequestsScreen(QWidget *parent)
    : QWidget(parent), _tabs(new QTabBar), _pages(new QStackedWidget)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    _tabs->setObjectName(QStringLiteral("friendRequestTabs"));
    _tabs->addTab(QStringLiteral("向我请求的"));
    _tabs->addTab(QStringLiteral("我发起的"));
    _tabs->setExpanding(true);
    _tabs->setDrawBase(false);
    // Matches the style sheet below: 38 pixels of tab plus its 2 pixel bottom border.
    _tabs->setFixedHeight(40);
    // Pages are added in the order of the tabs, since the connection below passes the tab index on
    // as the page index: 0 is received, 1 is sent. buildPage also creates the bodies that buildTab
    // needs at the end of the constructor.
    _pages->addWidget(buildPage(_received));
    _pages->addWidget(buildPage(_sent));
    connect(_tabs, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);
    followTheme(_tabs, [tabs = _tabs] {
        tabs->setStyleSheet(
            QStringLiteral("QTabBar#friendRequestTabs::tab { height: 38px; border: none; border-bottom: 2px solid "
                           "transparent; color: %1; font-size: 14px; background: transparent; }"
                           "QTabBar#friendRequestTabs::tab:selected { color: %2; border-bottom-color: %3; "
                           "font-weight: 600; }")
                .arg(AppColors::textSecondary().name(), AppColors::textPrimary().name(), AppColors::accent().name()));
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppBar(QStringLiteral("好友申请")));
    column->addWidget(_tabs);
    column->addWidget(_pages, 1);
    // Both pages start with isLoading true, so these calls put up skeletons; loading waits for the
    // first show.
    buildTab(Tab::received);
    buildTab(Tab::sent);
    // F5 anywhere on the page reloads the shown tab, the empty and failed views included.
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, [this] {
        const Tab tab = _tabs->currentIndex() == 1 ? Tab::sent : Tab::received;
        // A shown list refreshes in place. Otherwise the tab goes back to the skeleton and loads
        // again, unless it is already marked as loading.
        if (LazyListView *shown = list(tab))
            shown->refresh();
        else if (!page(tab).isLoading) {
            page(tab).isLoading = true;
            buildTab(tab);
            startDetached(loadTab(tab), QStringLiteral("friend requests reload"));
        }
    });
}

// Members are destroyed before the QWidget base deletes its children. Left to that order, the
// adapters held by the Pages would be gone while the lists were still alive.
FriendRequestsScreen::~FriendRequestsScreen()
{
    // The lists go before the adapters they read from.
    delete _received.body;
    delete _sent.body;
}

QString FriendRequestsScreen::bodyKind(Tab tab) const
{
    return page(tab).body->kind();
}

QWidget *FriendRequestsScreen::body(Tab tab) const
{
    return page(tab).body->current();
}

LazyListView *FriendRequestsScreen::list(Tab tab) const
{
    return page(tab).body->list();
}

void FriendRequestsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (std::exchange(_started, true))
        return;
    // The received list and the friend-request badge read one list: a
    // request answered elsewhere leaves it, a new one arrives in it.
    if (ProviderContainer *container = ProviderContainer::of(this))
        _pendingSubscription = container->listen(
            pendingFriendRequestsProvider, [this](const PendingFriendRequests &pending) { followPending(pending); });
    // Runs without a container too: the lists then load, but changes to the shared pending list do
    // not reach them.
    startDetached(_loadCached(), QStringLiteral("friend requests"));
}

// Replaces the received items with the shared list and ends any loading or error state there. This
// can happen while an action is suspended, so code resuming after an await must look its request
// up again.
void FriendRequestsScreen::followPending(const PendingFriendRequests &pending)
{
    Page &received = page(Tab::received);
    received.items = itemsOf(pending.requests);
    received.isLoading = false;
    received.error.reset();
    buildTab(Tab::received);
}

// Fills the tabs from the cache before _loadAll sends its requests, so an older cached list cannot
// land on top of their answers. The server load is detached, so this task ends without waiting for
// the network.
QCoro::Task<> FriendRequestsScreen::_loadCached()
{
    QPointer<FriendRequestsScreen> self(this);
    auto sent = loadCachedTab(Tab::sent);
    co_await std::move(sent);
    if (!self)
        co_return;
    auto received = loadCachedTab(Tab::received);
    co_await std::move(received);
    if (!self)
        co_return;
    startDetached(_loadAll(), QStringLiteral("friend requests load"));
}

QCoro::Task<> FriendRequestsScreen::loadCachedTab(Tab tab)
{
    QPointer<FriendRequestsScreen> self(this);
    // The fetch function gives a null value instead of asking the server; that is left to loadTab.
    auto reading =
        DataLayer::instance().query(cacheKey(tab), []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); });
    const QueryResult cached = co_await std::move(reading);
    // A missing or empty list leaves isLoading as it is, so a tab still waiting keeps its skeleton
    // until the server answers instead of claiming to be empty.
    if (!self || !cached.data.isArray() || cached.data.toArray().isEmpty())
        co_return;
    Page &shown = page(tab);
    shown.items = itemsOf(cached.data.toArray());
    shown.isLoading = false;
    buildTab(tab);
}

// A QCoro task starts when it is created, so both requests are under way before the first await.
// Nothing of the screen is touched after the awaits, so no QPointer is needed here.
QCoro::Task<> FriendRequestsScreen::_loadAll()
{
    auto received = _loadReceived();
    auto sent = _loadSent();
    co_await std::move(received);
    co_await std::move(sent);
}

QCoro::Task<> FriendRequestsScreen::_loadReceived()
{
    auto loading = loadTab(Tab::received);
    co_await std::move(loading);
}

QCoro::Task<> FriendRequestsScreen::_loadSent()
{
    auto loading = loadTab(Tab::sent);
    co_await std::move(loading);
}

// Asks the server for one tab and puts the outcome in its Page. It does not set isLoading: a
// caller that wants the skeleton sets it first, while a refresh from the list leaves the rows on
// screen until the answer is in.
QCoro::Task<> FriendRequestsScreen::loadTab(Tab tab)
{
    QPointer<FriendRequestsScreen> self(this);
    std::optional<RawApiResponse> answer;
    try {
        FriendService &friends = FriendService::instance();
        auto request = tab == Tab::received ? friends.getReceivedRequests() : friends.getSentRequests();
        answer = co_await std::move(request);
    } catch (...) {
        answer.reset();
    }
    if (!self)
        co_return;
    Page &shown = page(tab);
    shown.isLoading = false;
    // No answer means the call threw. A failure leaves the items as they were, but buildTab checks
    // the error first, so the error view takes the list's place.
    if (!answer) {
        shown.error = QStringLiteral("网络错误");
    } else if (!answer->success || !answer->data) {
        shown.error = apiFailureMessage(*answer, QStringLiteral("加载失败"));
    } else {
        // Anything but an array empties the tab, and the check below then keeps it out of the
        // cache.
        const QJsonValue requests = answer->data->toObject().value(QLatin1String("requests"));
        shown.items = itemsOf(requests.toArray());
        shown.error.reset();
        if (requests.isArray())
            startDetached(DataLayer::instance().write(cacheKey(tab), requests, cacheSeconds),
                          QStringLiteral("friend requests cache"));
        ProviderContainer *container = ProviderContainer::of(this);
        // The shared notifier gets the received list too, so that its other readers agree with
        // this tab. The tab is drawn first and does not depend on take leading back into
        // followPending.
        if (tab == Tab::received && container) {
            buildTab(tab);
            container->readNotifier(pendingFriendRequestsProvider).take(requests.toArray());
            co_return;
        }
    }
    buildTab(tab);
}

QCoro::Task<> FriendRequestsScreen::_accept(qint64 requestId)
{
    auto acting = act(requestId, Action::accept);
    co_await std::move(acting);
}

QCoro::Task<> FriendRequestsScreen::_reject(qint64 requestId)
{
    auto acting = act(requestId, Action::reject);
    co_await std::move(acting);
}

QCoro::Task<> FriendRequestsScreen::_cancel(qint64 requestId)
{
    auto acting = act(requestId, Action::cancel);
    co_await std::move(acting);
}

// Carries one accept, reject or cancel through: mark the request busy, call the friendship
// notifier, then either report the failure or remove the row. A second call for a request still
// under way returns at once.
QCoro::Task<> FriendRequestsScreen::act(qint64 requestId, Action action)
{
    if (_processing.contains(requestId))
        co_return;
    const Tab tab = action == Action::cancel ? Tab::sent : Tab::received;
    _processing.insert(requestId);
    buildTab(tab);
    QPointer<FriendRequestsScreen> self(this);
    Page &acted = page(tab);
    // The other user is copied now because the items may be replaced during the await, which would
    // invalidate the iterator. A request not in the list gives no user and no id.
    const auto found = std::find_if(acted.items.cbegin(), acted.items.cend(),
                                    [requestId](const FriendRequestItem &item) { return item.id == requestId; });
    const std::optional<User> other = found == acted.items.cend() ? std::nullopt : found->user;
    const std::optional<qint64> otherId = other ? std::optional<qint64>(other->id) : std::nullopt;
    std::optional<RawApiResponse> answer;
    try {
        ProviderContainer *container = ProviderContainer::of(this);
        // The throw is caught just below, so a missing container ends like a failed connection:
        // the row stays and a message is shown.
        if (!container)
            throw std::logic_error("the friend requests are shown outside a session");
        FriendshipNotifier &friendships = container->readNotifier(friendshipProvider);
        auto request = action == Action::accept   ? friendships.acceptRequest(requestId, otherId)
                       : action == Action::reject ? friendships.rejectRequest(requestId, otherId)
                                                  : friendships.cancelRequest(requestId, otherId);
        answer = co_await std::move(request);
    } catch (...) {
        answer.reset();
    }
    if (!self)
        co_return;
    // Cleared before the buildTab calls below, since bindRow reads this set to decide whether the
    // buttons are busy.
    _processing.remove(requestId);
    if (!answer) {
        buildTab(tab);
        _showSnackBar(QStringLiteral("网络错误，请重试"), true);
        co_return;
    }
    if (!answer->success) {
        buildTab(tab);
        _showSnackBar(apiFailureMessage(*answer, QStringLiteral("操作失败，请重试")), true);
        // Refused, the request may have been answered or withdrawn elsewhere: the
        // list shows what the server holds (the received one through its badge's source).
        if (tab == Tab::sent && FriendshipNotifier::refusedByServer(*answer))
            startDetached(loadTab(tab), QStringLiteral("sent friend requests after a refusal"));
        co_return;
    }
    Page &shown = page(tab);
    const QString name = nameOf(other, QStringLiteral("对方"));
    // Removed by id, not by position, because the list may have changed during the await. If the
    // request has already left, nothing happens.
    shown.items.removeIf([requestId](const FriendRequestItem &item) { return item.id == requestId; });
    buildTab(tab);
    // The stored list still holds the request and could bring it back at the next opening.
    startDetached(DataLayer::instance().invalidate(cacheKey(tab)), QStringLiteral("friend requests cache"));
    if (action == Action::cancel) {
        _showSnackBar(QStringLiteral("已取消"));
        co_return;
    }
    if (ProviderContainer *container = ProviderContainer::of(this)) {
        container->readNotifier(notificationsProvider).removeByType();
        if (action == Action::accept)
            container->read(conversationListReloadProvider)();
    }
    // The condition chooses between whole texts: accepting a user shown as "amy" gives "已添加 amy
    // 为好友".
    _showSnackBar(action == Action::accept ? QStringLiteral("已添加 ") + name + QStringLiteral(" 为好友")
                                           : QStringLiteral("已拒绝"));
}

void FriendRequestsScreen::_showSnackBar(const QString &message, bool error)
{
    SnackBarHost::of(this).show(
        SnackBarRequest{message, error ? failureRed : AppColors::accent(), SnackBarRequest::quickDuration});
}

// The callbacks keep the tab rather than a copy of the items, so each call reads the Page as it is
// then. They also keep a bare this, which works because the destructor deletes the bodies first.
// The body gets its parent when the caller adds it to the stack.
QWidget *FriendRequestsScreen::buildPage(Page &shown)
{
    shown.body = new ListPageBody;
    const Tab tab = shown.tab;
    shown.adapter = std::make_unique<CallbackListAdapter>(
        [this, tab] { return int(page(tab).items.size()); }, [this, tab] { return createRow(tab); },
        [this, tab](QWidget *row, int index) { bindRow(tab, row, index); });
    return shown.body;
}

// Picks one view in a fixed order: loading, error, empty, list. Old items or an old error can
// therefore stay in the Page during a reload without showing.
void FriendRequestsScreen::buildTab(Tab tab)
{
    Page &shown = page(tab);
    if (shown.isLoading) {
        if (shown.body->kind() != QLatin1String("skeleton"))
            shown.body->show(new FriendSkeleton, QStringLiteral("skeleton"));
        return;
    }
    if (shown.error) {
        QPointer<FriendRequestsScreen> self(this);
        shown.body->show(new ErrorStateWidget(
                             *shown.error,
                             [self, tab] {
            if (!self)
                return;
            // Loading outranks the error, which is still set, so this brings the skeleton back at
            // once.
            self->page(tab).isLoading = true;
            self->buildTab(tab);
            startDetached(self->loadTab(tab), QStringLiteral("friend requests retry"));
                             }),
                         QStringLiteral("error"));
        return;
    }
    if (shown.items.isEmpty()) {
        shown.body->show(tab == Tab::received
                             ? new EmptyStateWidget(QStringLiteral("assets/icons/person_add_disabled.svg"),
                                                    QStringLiteral("暂无待处理的好友申请"),
                                                    QStringLiteral("当有人向你发送好友申请时会出现在这里"))
                             : new EmptyStateWidget(QStringLiteral("assets/icons/send.svg"),
                                                    QStringLiteral("暂无发出的好友申请"),
                                                    QStringLiteral("你发出的好友申请会显示在这里")),
                         QStringLiteral("empty"));
        return;
    }
    QPointer<FriendRequestsScreen> self(this);
    // Refreshing either list reloads both tabs. The adapter remains owned by the Page.
    shown.body->showList(shown.adapter.get(), 76, [self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        auto loading = self->_loadAll();
        co_await std::move(loading);
    });
}

// Makes a row with buttons but no request yet. The handlers read "requestId" and "index" from the
// row when clicked, so they act on whatever bindRow last put there and one row can serve different
// requests.
QWidget *FriendRequestsScreen::createRow(Tab tab)
{
    auto *row = new UserListRow(24);
    const auto button = [this, row](const QString &label, QColor (*lookColour)(), Action action) {
        auto *pill = new PillActionButton(label, lookColour);
        row->trailing()->addWidget(pill, 0, Qt::AlignVCenter);
        connect(pill, &QAbstractButton::clicked, this, [this, row, action] {
            startDetached(act(row->property("requestId").toLongLong(), action), QStringLiteral("friend request"));
        });
    };
    if (tab == Tab::received) {
        button(QStringLiteral("拒绝"), &AppColors::textSecondary, Action::reject);
        button(QStringLiteral("接受"), &AppColors::accent, Action::accept);
    } else {
        button(QStringLiteral("取消"), &AppColors::textSecondary, Action::cancel);
    }
    connect(row, &UserListRow::tapped, this, [this, row, tab] { openProfile(tab, row->property("index").toInt()); });
    return row;
}

void FriendRequestsScreen::bindRow(Tab tab, QWidget *widget, int index)
{
    auto *row = static_cast<UserListRow *>(widget);
    const QList<FriendRequestItem> &items = page(tab).items;
    const FriendRequestItem &item = items.at(index);
    row->setProperty("index", index);
    row->setProperty("requestId", item.id);
    const QString handle = QStringLiteral("@") + (item.user ? item.user->username : QStringLiteral("unknown"));
    std::optional<QString> detail;
    // Without a time the detail stays unset, and the waiting note of a sent request is left out
    // with it.
    if (item.createdAt) {
        detail = AppDateUtils::formatTimeAgo(item.createdAt);
        if (tab == Tab::sent)
            *detail += QStringLiteral(" · 等待对方确认");
    }
    // The last argument is false only for the final row: of three items, rows 0 and 1 pass true
    // and row 2 passes false.
    row->bind(item.user, nameOf(item.user, QStringLiteral("未知用户")), handle, detail, index + 1 < items.size());
    const bool busy = _processing.contains(item.id);
    for (PillActionButton *pill : row->findChildren<PillActionButton *>())
        pill->setLoading(busy);
}

void FriendRequestsScreen::openProfile(Tab tab, int index)
{
    const QList<FriendRequestItem> &items = page(tab).items;
    // The index comes from the last bind and may be out of range once the list has shrunk.
    if (index < 0 || index >= items.size())
        return;
    const FriendRequestItem &item = items.at(index);
    // A received request that is being answered does not open the profile; a sent one being
    // withdrawn still does.
    if (!item.user || (tab == Tab::received && _processing.contains(item.id)))
        return;
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushNamed(QStringLiteral("/profile/") + QString::number(item.user->id),
                             QVariant::fromValue(*item.user));
}
