#pragma once

#include "platform/providers/provider_subscription.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>

class Badge;
class ProviderContainer;
class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;
struct ShellSession;
struct WideNavigationMenuItem;

// The personal menu of the narrow layout: who is signed in, the menu
// entries, settings and sign-out. It only reports what was picked.
class HomeDrawer : public QWidget {
    Q_OBJECT
public:
    static const QColor signOutColor;

    explicit HomeDrawer(ProviderContainer &container, QWidget *parent = nullptr);

    QLabel *nameLabel() const { return _name; }
    QLabel *handleLabel() const { return _handle; }
    Badge *friendRequestBadge() const { return _friendRequests; }
    // The entry with this menu id, or "logout".
    QPushButton *entry(const QString &id) const;
    // The unread friend requests, in full; no badge at 0.
    void showFriendRequests(int count);

Q_SIGNALS:
    void menuSelected(const QString &id);
    void logoutRequested();

private:
    struct Entry {
        QPushButton *button;
        QString icon;
        std::optional<QColor> fixedColour; // the text colour of the look when absent
    };

    QWidget *buildHeader();
    QFrame *thinLine();
    QPushButton *addEntry(QBoxLayout *layout, const QString &id, const QString &label, const QString &icon,
                          std::optional<QColor> fixedColour = std::nullopt);
    void applyColours();
    void colourEntry(const Entry &entry);
    void showSession(const ShellSession &session);

    QWidget *_header = nullptr;
    QLabel *_name = nullptr;
    QLabel *_handle = nullptr;
    Badge *_friendRequests = nullptr;
    QList<QFrame *> _lines;
    QList<Entry> _entries;
    ProviderSubscription _session;
    ProviderSubscription _pendingRequests;
};
