/*
 * Shows the conversations held in shared provider state and turns taps, pulls and scrolling into
 * loads and page pushes. A change of that state or of the search text ends in showState, which
 * filters the conversations into the row adapter and resets the list. Loading runs in detached
 * coroutines at start, on a refresh and after a chat closes; the tab takes no result from them and
 * redraws through its conversations subscription. The container arrives only with attachTo, so
 * code that can run earlier checks for it first.
 */
#include "screens/messages/messages_tab.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/providers/container_attachment.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/home/home_shell_providers.h"
#include "providers/notifications/notifications_notifier.h"
#include "screens/chat/chat_room_screen.h"
#include "screens/community/community_chat_screen.h"
#include "screens/home/home_bar_scroll.h"
#include "screens/home/home_screen.h"
#include "screens/home/shell_session.h"
#include "screens/home/wide_shell_scope.h"
#include "screens/notifications/notifications_tab.h"
#include "services/chat/chat_prefetch_service.h"
#include "services/chat/local_db_service.h"
#include "widgets/chat/karvo_conversation_helpers.h"
#include "widgets/header/collapsing_tab_header.h"
#include "widgets/header/karvo_header_search_bar.h"
#include "widgets/page_background.h"
#include "widgets/states/conversation_skeleton.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int refreshNoticeMs = 1200;

} // namespace

MessagesTab::MessagesTab(QWidget *parent)
    : QWidget(parent),
      _rows(MessagesTabRows::Actions{[this](const Conversation &conversation) { _openConversation(conversation); },
                                     [this] { openNotifications(); },
                                     [this] { startDetached(_onRefresh(), QStringLiteral("messages tab retry")); }})
{
    // The widgets come first, because both callbacks below use _ui.
    buildUi();
    followTheme(this, [this] { applyColours(); });
    attachWhenContainerReached(this, [this](ProviderContainer &container) { attachTo(container); });
}

MessagesTab::~MessagesTab()
{
    // The adapter is a member of this tab, while the list is a child widget that the QWidget
    // destructor deletes after the members are gone. Detaching it here keeps the list from
    // reaching a destroyed adapter.
    _ui.list->setAdapter(nullptr);
}

void MessagesTab::buildUi()
{
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _ui.header = new CollapsingTabHeader;
    auto *headerRow = new QVBoxLayout(_ui.header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    _ui.searchBar = new KarvoHeaderSearchBar(QStringLiteral("搜索会话"));
    headerRow->addWidget(_ui.searchBar);
    column->addWidget(_ui.header);

    _ui.clearSearch = new QAction(this);
    _ui.clearSearch->setVisible(false);
    _ui.clearSearch->setToolTip(QStringLiteral("清除"));
    _ui.searchBar->setSuffix(_ui.clearSearch);
    // Clearing the field emits textChanged, so setSearchQuery then hides this action and filters
    // the list again.
    connect(_ui.clearSearch, &QAction::triggered, _ui.searchBar->field(), &QLineEdit::clear);
    connect(_ui.searchBar->field(), &QLineEdit::textChanged, this, &MessagesTab::setSearchQuery);
    connect(_ui.searchBar, &KarvoHeaderSearchBar::avatarTapped, this, [this] {
        // The wide layout ignores the tap; only the narrow one opens the drawer.
        if (WideShellScope::isWideOf(this))
            return;
        if (HomeScreen *home = HomeScreen::of(this))
            home->openDrawer();
    });

    _ui.body = new QStackedWidget;
    _ui.skeleton = new ConversationSkeleton;
    _ui.list = new LazyListView;
    _ui.list->setEstimatedRowHeight(72);
    _ui.list->setAdapter(&_rows);
    _ui.list->setRowsTakeFocus(true);
    _ui.list->setRefreshHandler([this] { return _onRefresh(); });
    // Mouse presses in a scroll area arrive at its viewport, so the filter is installed there and
    // not on the list itself.
    _ui.list->viewport()->installEventFilter(this);
    connect(_ui.list->verticalScrollBar(), &QScrollBar::valueChanged, this, &MessagesTab::onScrolled);
    // A pull at the top is the top reached: it brings the bars back when nothing is left to scroll.
    connect(_ui.list, &LazyListView::pulledPastTop, this, [this] { onScrolled(0); });
    _ui.body->addWidget(_ui.skeleton);
    _ui.body->addWidget(_ui.list);
    column->addWidget(_ui.body, 1);

    // Belongs to no layout: it floats over the rows as a child of the list, so _onRefresh has to
    // give it a geometry.
    _ui.refreshNotice = new QLabel(QStringLiteral("刷新成功"), _ui.list);
    _ui.refreshNotice->setAlignment(Qt::AlignCenter);
    _ui.refreshNotice->hide();
}

bool MessagesTab::eventFilter(QObject *watched, QEvent *event)
{
    // A press anywhere on the list takes the focus away from the search field.
    if (watched == _ui.list->viewport() && event->type() == QEvent::MouseButtonPress)
        _ui.searchBar->field()->clearFocus();
    // The press is only observed. The base class returns false, so the list still gets it.
    return QWidget::eventFilter(watched, event);
}

void MessagesTab::attachTo(ProviderContainer &container)
{
    _container = &container;
    _conversations = container.listen(
        conversationsProvider, [this](const ConversationsState &) { showState(); }, false);
    _unreadNotifications = container.listen(
        unreadNotificationsCountProvider,
        [this](const int &count) {
        // The count appears only in row 0, the notification entry, so that row alone is reported
        // as changed.
        _rows.setUnreadNotifications(count);
        _ui.list->notifyChanged(0);
        },
        true);
    _barVisible = container.listen(
        barVisibleProvider, [this](const bool &visible) { _ui.header->slide(visible); }, true);
    _session = container.listen(
        shellSessionProvider, [this](const ShellSession &session) { _ui.searchBar->setUser(session.user); }, true);
    _ui.searchBar->setAvatarTappable(true);
    // The conversations subscription is the one registered with false, so the first drawing is
    // done by hand here, after the others are in place.
    showState();
    // On the next turn, as the page settles: the list's load and the badge's count together.
    QTimer::singleShot(0, this, [this] {
        startDetached(startUp(), QStringLiteral("messages tab start"));
        _preloadRecentChatMessages();
    });
}

QCoro::Task<> MessagesTab::startUp()
{
    if (!_container)
        co_return;
    // A QCoro task starts running when it is called, so creating both before the first await lets
    // the two loads overlap. No member is used after that await; code added below it would need a
    // guard like the one in _onRefresh.
    QCoro::Task<> loading = _container->readNotifier(conversationsProvider).loadConversations();
    QCoro::Task<> counting = _container->readNotifier(notificationsProvider).refreshUnreadCount();
    co_await std::move(loading);
    co_await std::move(counting);
}

void MessagesTab::_preloadRecentChatMessages()
{
    if (!_container || !_container->read(shellSessionProvider).user)
        return;
    startDetached(LocalDbService::instance().preloadRecentConversationMessages(),
                  QStringLiteral("recent messages preload"));
}

QCoro::Task<> MessagesTab::_onRefresh()
{
    if (!_container)
        co_return;
    // The tab can be destroyed while the loads are awaited. This pointer turns null in that case
    // and is checked before any member is used again.
    QPointer<MessagesTab> self(this);
    QCoro::Task<> loading = _container->readNotifier(conversationsProvider).loadConversations();
    QCoro::Task<> counting = _container->readNotifier(notificationsProvider).refreshUnreadCount();
    // An exception from either task leaves the coroutine here, so the preload and the notice are
    // reached only when both have finished normally.
    co_await std::move(loading);
    co_await std::move(counting);
    if (!self || !_container)
        co_return;
    // Read after the awaits, so it sees the state as the load left it. With no conversations there
    // is nothing to warm.
    if (!_container->read(conversationsProvider).conversations.isEmpty()) {
        // A lambda coroutine reaches its captures through the closure object, which is gone at the
        // end of this block while the detached task may still be running. That is why it captures
        // nothing.
        auto preload = []() -> QCoro::Task<> {
            try {
                QCoro::Task<> running = LocalDbService::instance().preloadRecentConversationMessages();
                co_await std::move(running);
            } catch (...) {
                // A failed warm-up only means a slower first open.
            }
        };
        startDetached(preload(), QStringLiteral("recent messages preload"));
    }
    // Measured at each refresh, because the list may have been resized since the last one.
    _ui.refreshNotice->setGeometry(0, 0, _ui.list->viewport()->width(), 32);
    _ui.refreshNotice->show();
    _ui.refreshNotice->raise();
    // With the label as context, the pending hide is dropped if the tab and its widgets are
    // destroyed first.
    QTimer::singleShot(refreshNoticeMs, _ui.refreshNotice, &QWidget::hide);
}

void MessagesTab::showState()
{
    if (!_container)
        return;
    const ConversationsState &state = _container->read(conversationsProvider);
    // The skeleton is for a load with nothing to show yet. With 5 conversations held, a reload
    // keeps the list on screen; once loading ends with none, the list shows its own error or empty
    // row.
    const bool skeleton = state.isLoading && state.conversations.isEmpty();
    _ui.body->setCurrentWidget(skeleton ? static_cast<QWidget *>(_ui.skeleton) : _ui.list);
    // The second argument looks at the unfiltered conversations, so the rows can tell a failed
    // search from an empty account: 5 held and 0 matching passes an empty list with true, which
    // becomes the noMatch row.
    _rows.setContent(filterKarvoConversations(state.conversations, _searchQuery), !state.conversations.isEmpty(),
                     state.error);
    _ui.list->reset();
}

void MessagesTab::setSearchQuery(const QString &text)
{
    _searchQuery = text;
    _ui.clearSearch->setVisible(!text.isEmpty());
    showState();
}

void MessagesTab::onScrolled(int value)
{
    // The scroll bar reports positions only, so the step comes from the previous one: 120 followed
    // by 90 gives -30. The position is stored even without a container, so the first step handled
    // later does not include earlier scrolling.
    const int delta = value - _lastScrollValue;
    _lastScrollValue = value;
    if (_container)
        handleHomeTabScroll(this, ScrollUpdate{double(value), double(delta)}, *_container);
}

void MessagesTab::_openConversation(const Conversation &conversation)
{
    startDetached(openAndReload(QPointer<MessagesTab>(this), conversation), QStringLiteral("open conversation"));
}

// Static, with a guarded pointer and its own copy of the conversation, because it stays suspended
// while the chat is open. The tab, or the row that supplied the conversation, may be gone when it
// resumes.
QCoro::Task<> MessagesTab::openAndReload(QPointer<MessagesTab> self, Conversation conversation)
{
    Navigator *navigator = self ? Navigator::of(self) : nullptr;
    if (!navigator)
        co_return;
    std::unique_ptr<PageRoute> route;
    // Both conditions must hold: a community conversation without a communityId takes the other
    // branch and opens by its conversation id.
    if (conversation.isCommunity() && conversation.communityId) {
        const qint64 communityId = *conversation.communityId;
        // Started detached ahead of the push, so messages can load while the page opens and the
        // push does not wait for them.
        startDetached(ChatPrefetchService::instance().prefetchCommunityChat(communityId),
                      QStringLiteral("community chat prefetch"));
        // The route outlives this block, so its builder captures copies.
        route = std::make_unique<PageRoute>(RouteSettings{}, [communityId, conversation] {
            return new CommunityChatScreen(communityId, conversation.communityName, conversation.communityAvatar);
        });
    } else {
        startDetached(ChatPrefetchService::instance().prefetchPrivateConversation(conversation.id),
                      QStringLiteral("chat prefetch"));
        route =
            std::make_unique<PageRoute>(RouteSettings{}, [conversation] { return new ChatRoomScreen(conversation); });
    }
    QCoro::Task<QVariant> pushing = navigator->push(std::move(route));
    co_await std::move(pushing);
    // A chat closed by a sign-out leaves nothing to reload: the list belonged to the account that ended.
    if (!self || !self->_container || !self->_container->read(shellSessionProvider).user)
        co_return;
    QCoro::Task<> reloading = self->_container->readNotifier(conversationsProvider).loadConversations();
    co_await std::move(reloading);
}

void MessagesTab::openNotifications()
{
    // The navigator is a parameter and not a capture: parameters are kept in the coroutine frame,
    // while a capture would vanish with this local lambda when openNotifications returns. Unlike a
    // closed chat, a closed notifications page triggers no reload here.
    auto open = [](QPointer<Navigator> navigator) -> QCoro::Task<> {
        if (!navigator)
            co_return;
        QCoro::Task<QVariant> pushing =
            navigator->push(std::make_unique<PageRoute>(RouteSettings{}, [] { return new NotificationsTab; }));
        co_await std::move(pushing);
    };
    startDetached(open(Navigator::of(this)), QStringLiteral("open notifications"));
}

void MessagesTab::applyColours()
{
    paintPageBackground(this, _ui.list);
    // The pixmap is drawn in a fixed colour, so a theme change needs a new one.
    _ui.clearSearch->setIcon(
        QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/close.svg"), QSize(18, 18), AppColors::textSecondary())));
    _ui.refreshNotice->setStyleSheet(QStringLiteral("color: %1; background: %2; font-size: 13px;")
                                         .arg(AppColors::textSecondary().name(), AppColors::background().name()));
}
