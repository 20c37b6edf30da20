/*
 * Keeps the navigation column, the divider and the page area in step with the window size, the
 * session and the current route. Each of these sources ends in decideLayout, which works out the
 * layout afresh and can be run any number of times. The column is built late, so callbacks that
 * feed it test _column first and wideColumn copies the current state into a new one. Clicks in the
 * column come back as tab, menu, compose and sign-out requests, which act on the navigator and the
 * providers.
 */
#include "screens/home/authenticated_shell.h"

#include "config/theme_palette.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/layout/max_width_column.h"
#include "platform/ui/layout/responsive_layout.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/home/home_shell_providers.h"
#include "providers/profile/pending_friend_requests.h"
#include "routes/app_routes.h"
#include "routes/app_transitions.h"
#include "screens/home/home_menu.h"
#include "screens/home/home_tabs.h"
#include "screens/home/shell_route_observer.h"
#include "screens/home/shell_session.h"
#include "screens/home/wide_navigation_column.h"
#include "screens/home/wide_shell_scope.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVariantMap>

#include <limits>

AuthenticatedShell::AuthenticatedShell(ProviderContainer &container, Navigator *navigator, ShellRouteObserver &routes,
                                       QWidget *parent)
    : QWidget(parent), _container(container), _navigator(navigator), _routes(routes), _divider(new QFrame),
      _content(new MaxWidthColumn(std::numeric_limits<int>::max())), _scope(new WideShellScope(navigator))
{
    container.attachTo(this);
    _divider->setFixedWidth(1);
    _content->setAutoFillBackground(true);
    _content->setContent(_scope);
    followTheme(this, [this] { applyColours(); });

    // The row has to exist before watch and decideLayout below, since either can lead to
    // wideColumn, which inserts the column into it.
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(0);
    _row->addWidget(_divider);
    _row->addWidget(_content, 1);

    connect(&_routes, &ShellRouteObserver::currentRouteNameChanged, this, &AuthenticatedShell::decideLayout);
    // Follows the whole stack of route names, because the highlighted menu entry can depend on a
    // page further down than the one on top.
    connect(&_routes, &ShellRouteObserver::namesChanged, this, [this] {
        if (_column)
            _column->setCurrentMenu(menuOnShow());
    });
    watch();
    decideLayout();
}

// Built the first time the wide layout applies: the narrow layout, the splash and
// the login page never need it, and building it takes a noticeable share of the start.
WideNavigationColumn *AuthenticatedShell::wideColumn()
{
    if (_column)
        return _column;
    _column = new WideNavigationColumn(HomeMenu::items());
    // Position 0 puts the column to the left of the divider, which the constructor has already
    // added.
    _row->insertWidget(0, _column);
    connect(_column, &WideNavigationColumn::tabSelected, this, &AuthenticatedShell::selectTab);
    connect(_column, &WideNavigationColumn::menuSelected, this, &AuthenticatedShell::selectMenu);
    connect(_column, &WideNavigationColumn::composeRequested, this, &AuthenticatedShell::openCompose);
    connect(_column, &WideNavigationColumn::profileRequested, this, [this] { selectTab(HomeTabs::profile); });
    connect(_column, &WideNavigationColumn::logoutRequested, this, [this] { _container.read(shellSignOutProvider)(); });
    // What the column shows until then lives in the providers: it starts from their current state.
    _column->setUser(_container.read(shellSessionProvider).user);
    _column->setCurrentIndex(_container.read(currentTabIndexProvider));
    _column->setCurrentMenu(menuOnShow());
    // An active subscription means that somebody is signed in, so reading the counts is allowed.
    // Values that arrived before the column existed were dropped by the _column tests and have to
    // be fetched again here.
    if (_unreadMessages.isActive())
        showCounts(_container.read(unreadMessagesCountProvider),
                   _container.read(pendingFriendRequestsProvider).count());
    return _column;
}

// A page opened from a menu page, and any page opened from that one, still
// belongs to the menu entry; a page opened from the home screen belongs to its tab.
std::optional<QString> AuthenticatedShell::menuOnShow() const
{
    // The first name that belongs to a menu entry wins; names without an entry are passed over,
    // and no match at all leaves the column without a current menu entry.
    for (const std::optional<QString> &name : _routes.namesAboveHome()) {
        if (std::optional<QString> id = HomeMenu::idOfRoute(name))
            return id;
    }
    return std::nullopt;
}

void AuthenticatedShell::applyColours()
{
    _divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::borderLight().name()));
    QPalette palette = _content->palette();
    palette.setColor(QPalette::Window, AppColors::background());
    _content->setPalette(palette);
}

bool AuthenticatedShell::isWide() const
{
    return _scope->isWide();
}

void AuthenticatedShell::watch()
{
    _session = _container.listen(
        shellSessionProvider,
        [this](const ShellSession &session) {
        if (_column)
            _column->setUser(session.user);
        // Runs whether or not the column exists: the subscriptions follow the session, not the
        // layout.
        watchCounts(session.signedIn);
        decideLayout();
        },
        true);
    _tabIndex = _container.listen(
        currentTabIndexProvider,
        [this](const int &index) {
        if (_column)
            _column->setCurrentIndex(index);
        },
        true);
}

// Watching a count creates the per-user state behind it, which starts asking
// the server: only a session may do that.
void AuthenticatedShell::watchCounts(bool signedIn)
{
    if (!signedIn) {
        // Closing both subscriptions ends the watch for the user who signed out, and the zeros
        // clear the numbers that the column would otherwise keep showing.
        _unreadMessages.close();
        _pendingRequests.close();
        showCounts(0, 0);
        return;
    }
    // The session can change while the user stays signed in, for example when the user data is
    // updated. Both subscriptions are opened and closed together, so testing one is enough to
    // avoid listening twice.
    if (_unreadMessages.isActive())
        return;
    _unreadMessages = _container.listen(
        unreadMessagesCountProvider,
        [this](const int &count) {
        if (_column)
            _column->setUnreadMessages(count);
        },
        true);
    _pendingRequests = _container.listen(
        pendingFriendRequestsProvider,
        [this](const PendingFriendRequests &pending) {
        if (_column)
            _column->setFriendRequestCount(pending.count());
        },
        true);
}

void AuthenticatedShell::showCounts(int unreadMessages, int friendRequests)
{
    if (!_column)
        return;
    _column->setUnreadMessages(unreadMessages);
    _column->setFriendRequestCount(friendRequests);
}

void AuthenticatedShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    decideLayout();
}

void AuthenticatedShell::decideLayout()
{
    // All three conditions must hold. A wide window on a public page, or without a session, still
    // gets the narrow layout.
    const bool wide =
        ResponsiveLayout::isWide(size()) && _container.read(shellSessionProvider).signedIn && !_routes.isPublicRoute();
    // wideColumn builds the column if needed; the other branch goes through _column directly, so
    // that a narrow layout does not build a column just to hide it.
    if (wide)
        wideColumn()->show();
    else if (_column)
        _column->hide();
    _divider->setVisible(wide);
    // The largest int stands for no limit: the pages then fill the whole width.
    _content->setMaxWidth(wide ? ResponsiveLayout::shellContentMaxWidth : std::numeric_limits<int>::max());
    _scope->setWide(wide);
}

void AuthenticatedShell::selectTab(int index)
{
    if (!_navigator || !HomeTabs::isValidIndex(index))
        return;
    if (_routes.hasHomeRoute()) {
        // With a home route in the stack, the pages above it are closed and the existing home page
        // is kept. Without one there would be nothing for popUntil to stop at, hence the separate
        // path below.
        _navigator->popUntil([](const Route &route) { return ShellRouteObserver::isHomeRouteName(route.name()); });
        _container.readNotifier(currentTabIndexProvider).setState(index);
        return;
    }
    // The index is set before the home route is pushed, so the provider already holds the wanted
    // tab when the new home page comes up.
    _container.readNotifier(currentTabIndexProvider).setState(index);
    _navigator->pushNamedAndRemoveUntil(AppRoutes::home, {});
}

void AuthenticatedShell::selectMenu(const QString &id)
{
    if (!_navigator)
        return;
    // This entry goes through the named route with an argument, while the others are created
    // directly from their id and appear without a transition.
    if (id == HomeMenu::identityCenterId) {
        _navigator->pushNamed(AppRoutes::identityCenter, QVariantMap{{QStringLiteral("wideTransition"), true}});
        return;
    }
    const std::optional<QString> routeName = HomeMenu::routeName(id);
    if (!routeName)
        return;
    // The route gets its name even though the page is built by hand: menuOnShow recognises the
    // entry by that name. The id is captured by value because the page may be built after this
    // call returns.
    _navigator->push(AppTransitions::none([id] { return HomeMenu::createPage(id); }, {*routeName, {}}));
}

void AuthenticatedShell::openCompose()
{
    if (_navigator)
        _navigator->push(AppTransitions::bottomSheet());
}
