#pragma once

#include "models/user.h"

#include <QList>
#include <QWidget>

#include <optional>

class Badge;
class QFrame;
class QLabel;
class QPushButton;
class SvgIconView;
struct WideNavigationMenuItem;

// The column at the left of the wide layout: the title, the four home tabs,
// the personal menu, sign-out, compose and the signed-in user. It shows what
// it is given and reports what is picked; the shell does the rest. Where the
// window is too short for every entry at its full height, the rows close up
// so that all of them still show without a scroll bar.
class WideNavigationColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 224;

    explicit WideNavigationColumn(const QList<WideNavigationMenuItem> &menuItems, QWidget *parent = nullptr);

    void setCurrentIndex(int index);
    // The menu entry the page on show was opened from: it is highlighted instead of the current tab.
    void setCurrentMenu(const std::optional<QString> &id);
    void setUnreadMessages(int count);
    void setFriendRequestCount(int count);
    void setUser(const std::optional<User> &user);

    int currentIndex() const { return _currentIndex; }
    const std::optional<QString> &currentMenu() const { return _currentMenu; }
    QPushButton *tabEntry(int index) const;
    QPushButton *menuEntry(const QString &id) const;
    SvgIconView *tabIcon(int index) const;
    Badge *tabBadge(int index) const;
    Badge *menuBadge(const QString &id) const;
    QLabel *userName() const { return _userName; }
    QLabel *userHandle() const { return _userHandle; }
    bool isPacked() const { return _packed; }

protected:
    void resizeEvent(QResizeEvent *event) override;

Q_SIGNALS:
    void tabSelected(int index);
    void menuSelected(const QString &id);
    void composeRequested();
    void profileRequested();
    void logoutRequested();

private:
    struct TabEntry {
        QPushButton *button;
        SvgIconView *icon;
        QLabel *label;
        Badge *badge;
    };
    struct MenuEntry {
        QString id;
        bool showsBadge;
        QPushButton *button;
        SvgIconView *icon;
        QLabel *label;
        Badge *badge;
    };

    QWidget *buildTitle();
    TabEntry buildNavigationItem(int index);
    MenuEntry buildMenuItem(const WideNavigationMenuItem &item);
    QPushButton *buildLogoutButton();
    QPushButton *buildComposeButton();
    QPushButton *buildUserEntry();
    QFrame *buildDivider();
    void applyColours();
    void refreshTabs();
    void refreshMenu();
    void setPacked(bool packed);
    int heightFor(bool packed) const;

    QList<TabEntry> _tabs;
    QList<MenuEntry> _menu;
    QPushButton *_userEntry = nullptr;
    QLabel *_userName = nullptr;
    QLabel *_userHandle = nullptr;
    SvgIconView *_userMore = nullptr;
    QList<QFrame *> _dividers;
    QWidget *_title = nullptr;
    QPushButton *_logout = nullptr;
    QPushButton *_compose = nullptr;
    int _currentIndex = 0;
    std::optional<QString> _currentMenu;
    int _unreadMessages = 0;
    bool _packed = false;
};
