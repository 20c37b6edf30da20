#pragma once

#include "platform/providers/provider_subscription.h"
#include "screens/home/friend_online_notice.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <chrono>
#include <optional>

class BottomTabBar;
class DataLayer;
class FloatingActionButton;
class HomeDrawer;
class HomeTabStack;
class ProviderContainer;
class QGraphicsOpacityEffect;
class QVariantAnimation;
class SideDrawer;

// The signed-in user's main screen: the four tabs, each created the first
// time it is shown and kept while the screen lives. Narrow, a bottom bar
// switches them, a compose button floats over the feed and a drawer holds
// the personal menu; wide, the shell's navigation column does all that and
// switching tabs cross-fades the content.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds barMotionDuration{250};

    // Friends who come online are announced from the events `friendOnline` delivers.
    HomeScreen(ProviderContainer &container, DataLayer &dataLayer, const FriendOnlineSubscription &friendOnline,
               std::optional<int> initialTabIndex = std::nullopt, QWidget *parent = nullptr);
    ~HomeScreen() override;

    // The home screen that holds the widget (a tab's header), or null.
    static HomeScreen *of(const QWidget *widget);
    void openDrawer();

    bool isWide() const { return _wide; }
    int currentIndex() const { return _currentIndex; }
    HomeTabStack *tabStack() const { return _tabs; }
    BottomTabBar *bottomBar() const { return _bar; }
    FloatingActionButton *composeButton() const { return _compose; }
    SideDrawer *drawer() const { return _drawer; }
    HomeDrawer *drawerContent() const { return _drawerContent; }
    FriendOnlineNotice *friendOnlineNotice() const { return _friendOnline; }
    // How far the bar and compose button have moved out of view, 0 to 1.
    double barHiddenFraction() const;
    QVariantAnimation *barMotion() const { return _barMotion; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyColours();
    void watchProviders();
    void followWideScope();
    void setWide(bool wide);
    void showTab(int index);
    void ensureTab(int index);
    void showUnreadMessages(int count);
    void moveBar(bool visible);
    void restoreBars(int index);
    void setBarsShown(bool shown);
    void placeOverlays();
    void updateComposeVisibility();
    void openMenuPage(const QString &id);
    void openCompose();

    ProviderContainer &_container;
    HomeTabStack *_tabs;
    BottomTabBar *_bar;
    QGraphicsOpacityEffect *_barFade;
    FloatingActionButton *_compose;
    QVariantAnimation *_barMotion;
    HomeDrawer *_drawerContent;
    SideDrawer *_drawer;
    FriendOnlineNotice *_friendOnline;
    QPointer<QObject> _scope;
    QMetaObject::Connection _scopeConnection;
    ProviderSubscription _tabIndex;
    ProviderSubscription _barVisible;
    ProviderSubscription _unreadMessages;
    int _currentIndex = 0;
    // Each tab's bars as its own scroll left them: a tab switch brings the new tab's back.
    std::array<bool, 4> _barsShownByTab{true, true, true, true};
    bool _wide = false;
};
