#pragma once

#include "platform/providers/provider_subscription.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class MaxWidthColumn;
class Navigator;
class ProviderContainer;
class QFrame;
class QHBoxLayout;
class ShellRouteObserver;
class WideNavigationColumn;
class WideShellScope;

// Sits between the window and the navigator that holds every page. Whenever
// the window size, the session or the current route changes it decides
// whether the wide layout applies: a window wider than tall, a complete
// session and a page that is not public. Wide, the navigation column stands
// at the left and the pages beside it in a column of at most 960 pixels.
// The navigator stays the same object in both layouts, so every page keeps
// its state when the layout changes.
class AuthenticatedShell : public QWidget {
    Q_OBJECT
public:
    AuthenticatedShell(ProviderContainer &container, Navigator *navigator, ShellRouteObserver &routes,
                       QWidget *parent = nullptr);

    bool isWide() const;
    // Null until the wide layout first applies.
    WideNavigationColumn *column() const { return _column; }
    WideShellScope *scope() const { return _scope; }
    MaxWidthColumn *content() const { return _content; }

    void selectTab(int index);
    void selectMenu(const QString &id);
    void openCompose();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    WideNavigationColumn *wideColumn();
    // The menu entry of the page on show, if it was opened from the menu.
    std::optional<QString> menuOnShow() const;
    void applyColours();
    void watch();
    void watchCounts(bool signedIn);
    void showCounts(int unreadMessages, int friendRequests);
    void decideLayout();

    ProviderContainer &_container;
    QPointer<Navigator> _navigator;
    ShellRouteObserver &_routes;
    WideNavigationColumn *_column = nullptr;
    QFrame *_divider;
    MaxWidthColumn *_content;
    WideShellScope *_scope;
    QHBoxLayout *_row;
    ProviderSubscription _session;
    ProviderSubscription _unreadMessages;
    ProviderSubscription _pendingRequests;
    ProviderSubscription _tabIndex;
};
