#include "screens/home/home_screen.h"

#include "config/theme_palette.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/floating_action_button.h"
#include "platform/ui/navigation/bottom_tab_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/side_drawer.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/home/home_shell_providers.h"
#include "routes/app_routes.h"
#include "routes/app_transitions.h"
#include "screens/home/home_drawer.h"
#include "screens/home/home_menu.h"
#include "screens/home/home_tab_stack.h"
#include "screens/home/home_tabs.h"
#include "screens/home/shell_session.h"
#include "screens/home/wide_shell_scope.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

namespace {

constexpr int composeIconSize = 26;
constexpr int composeMargin = 16 - FloatingActionButton::shadowMargin;

QList<TabBarItem> barItems()
{
    QList<TabBarItem> items;
    for (const HomeTab &tab : HomeTabs::all())
        items.append({tab.selectedAsset, tab.unselectedAsset, tab.label});
    return items;
}

// The standard ease-in-out of the bar's slide.
double easeInOut(double t)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment({0.42, 0.0}, {0.58, 1.0}, {1.0, 1.0});
    return curve.valueForProgress(t);
}

bool canScroll(const QWidget *tab)
{
    const QList<QAbstractScrollArea *> areas =
        tab ? tab->findChildren<QAbstractScrollArea *>() : QList<QAbstractScrollArea *>();
    return std::any_of(areas.cbegin(), areas.cend(), [tab](const QAbstractScrollArea *area) {
        return area->isVisibleTo(tab) && area->verticalScrollBar()->maximum() > 0;
    });
}

} // namespace

HomeScreen::HomeScreen(ProviderContainer &container, DataLayer &dataLayer, const FriendOnlineSubscription &friendOnline,
                       std::optional<int> initialTabIndex, QWidget *parent)
    : QWidget(parent), _container(container), _tabs(new HomeTabStack(this)), _bar(new BottomTabBar(barItems(), this)),
      _barFade(new QGraphicsOpacityEffect(_bar)),
      _compose(new FloatingActionButton(QStringLiteral("assets/icons/edit.svg"), AppColors::accent(), composeIconSize,
                                        this)),
      _barMotion(new QVariantAnimation(this)), _drawerContent(new HomeDrawer(container)),
      _drawer(new SideDrawer(this, _drawerContent)), _friendOnline(new FriendOnlineNotice(this, dataLayer))
{
    _drawer->hide();
    _compose->setToolTip(QStringLiteral("发布"));
    followTheme(this, [this] { applyColours(); });
    _barFade->setOpacity(1.0);
    _bar->setGraphicsEffect(_barFade);
    _barMotion->setDuration(int(barMotionDuration.count()));
    _barMotion->setStartValue(0.0);
    _barMotion->setEndValue(0.0);
    connect(_barMotion, &QVariantAnimation::valueChanged, this, &HomeScreen::placeOverlays);

    connect(_bar, &BottomTabBar::tabSelected, this,
            [this](int index) { _container.readNotifier(currentTabIndexProvider).setState(index); });
    connect(_compose, &FloatingActionButton::clicked, this, &HomeScreen::openCompose);
    connect(_drawerContent, &HomeDrawer::menuSelected, this, &HomeScreen::openMenuPage);
    connect(_drawerContent, &HomeDrawer::logoutRequested, this, [this] {
        _drawer->dismiss();
        _container.read(shellSignOutProvider)();
    });

    // "/search", "/chat" and "/profile" open on their tab; "/home" keeps the current one.
    if (initialTabIndex && HomeTabs::isValidIndex(*initialTabIndex))
        _container.readNotifier(currentTabIndexProvider).setState(*initialTabIndex);
    watchProviders();
    _friendOnline->listen(friendOnline);
}

void HomeScreen::applyColours()
{
    QColor unselected = AppColors::textSecondary();
    unselected.setAlphaF(0.6f);
    _bar->setColors(AppColors::accent(), unselected);
}

HomeScreen::~HomeScreen()
{
    disconnect(_scopeConnection);
}

HomeScreen *HomeScreen::of(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *home = qobject_cast<HomeScreen *>(w))
            return home;
    return nullptr;
}

void HomeScreen::openDrawer()
{
    if (!_wide)
        _drawer->open();
}

double HomeScreen::barHiddenFraction() const
{
    return _barMotion->currentValue().toDouble();
}

bool HomeScreen::event(QEvent *event)
{
    const bool mayAttach = ProviderContainer::mayReachContainer(*event);
    const bool handled = QWidget::event(event);
    if (mayAttach)
        followWideScope();
    return handled;
}

void HomeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void HomeScreen::watchProviders()
{
    _tabIndex = _container.listen(
        currentTabIndexProvider, [this](const int &index) { showTab(index); }, true);
    _barVisible = _container.listen(
        barVisibleProvider, [this](const bool &visible) { moveBar(visible); }, true);
    _unreadMessages = _container.listen(
        unreadMessagesCountProvider, [this](const int &count) { showUnreadMessages(count); }, true);
}

// The shell's scope decides the layout; a page without one is narrow.
void HomeScreen::followWideScope()
{
    WideShellScope *scope = WideShellScope::of(this);
    if (scope != _scope) {
        disconnect(_scopeConnection);
        _scope = scope;
        if (scope)
            _scopeConnection = connect(scope, &WideShellScope::wideChanged, this, &HomeScreen::setWide);
    }
    setWide(scope && scope->isWide());
}

void HomeScreen::setWide(bool wide)
{
    _wide = wide;
    if (wide)
        setBarsShown(true);
    _tabs->setAnimated(wide);
    _bar->setVisible(!wide);
    if (wide)
        _drawer->dismiss();
    updateComposeVisibility();
    placeOverlays();
}

void HomeScreen::showTab(int index)
{
    if (!HomeTabs::isValidIndex(index))
        return;
    const int previous = std::exchange(_currentIndex, index);
    ensureTab(index);
    if (index != previous) {
        _barsShownByTab[size_t(previous)] = _container.read(barVisibleProvider);
        restoreBars(index);
    }
    _tabs->setActiveIndex(index);
    _bar->setCurrentIndex(index);
    updateComposeVisibility();
    if (index != previous)
        Navigator::focusInitialField(_tabs->tab(index)); // a tab made for typing takes it at once
}

// A tab that was never current is not created at all.
void HomeScreen::ensureTab(int index)
{
    if (!_tabs->tab(index))
        _tabs->setTab(index, HomeTabs::createView(index));
}

void HomeScreen::showUnreadMessages(int count)
{
    _bar->setBadgeText(HomeTabs::messages, count > 0 ? HomeTabs::formatBadgeCount(count) : QString());
}

void HomeScreen::moveBar(bool visible)
{
    const double target = visible ? 0.0 : 1.0;
    if (_barMotion->endValue().toDouble() == target && _barMotion->state() != QAbstractAnimation::Running
        && barHiddenFraction() == target)
        return;
    const double from = barHiddenFraction();
    _barMotion->stop();
    _barMotion->setStartValue(from);
    _barMotion->setEndValue(target);
    _barMotion->start();
}

// A tab whose content fits its list has nothing to scroll back to its bars with.
void HomeScreen::restoreBars(int index)
{
    setBarsShown(_wide || _barsShownByTab[size_t(index)] || !canScroll(_tabs->tab(index)));
}

void HomeScreen::setBarsShown(bool shown)
{
    if (_container.read(barVisibleProvider) != shown)
        _container.readNotifier(barVisibleProvider).setState(shown);
}

void HomeScreen::placeOverlays()
{
    _tabs->setGeometry(rect());
    const double hidden = barHiddenFraction();
    const double slide = easeInOut(hidden);
    // The content runs on behind the bar, so it shows where the bar was.
    const int barHeight = _bar->height();
    _bar->setGeometry(0, height() - barHeight + qRound(slide * barHeight), width(), barHeight);
    _barFade->setOpacity(1.0 - hidden);
    _bar->raise();

    const QSize fab = _compose->size();
    const int composeSlide = qRound(slide * 2 * FloatingActionButton::diameter);
    _compose->move(width() - fab.width() - composeMargin,
                   height() - barHeight - fab.height() - composeMargin + composeSlide);
    _compose->setOpacity(1.0 - hidden);
    _compose->raise();
    if (_drawer->isVisible())
        _drawer->raise();
}

void HomeScreen::updateComposeVisibility()
{
    _compose->setVisible(!_wide && _currentIndex == HomeTabs::feed);
}

void HomeScreen::openMenuPage(const QString &id)
{
    _drawer->dismiss();
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    if (id == HomeMenu::identityCenterId) {
        navigator->pushNamed(AppRoutes::identityCenter);
        return;
    }
    if (HomeMenu::routeName(id))
        navigator->push(std::make_unique<PageRoute>(RouteSettings{}, [id] { return HomeMenu::createPage(id); }));
}

void HomeScreen::openCompose()
{
    // What the composer answers when it closes is of no use here.
    AppTransitions::pushBottom(this);
}
