#pragma once

#include <QList>
#include <QString>

#include <optional>

class QWidget;

// One entry of the personal menu that the drawer and the wide navigation
// column share.
struct WideNavigationMenuItem {
    QString id;
    QString label;
    QString icon;
    bool showsBadge = false;
};

namespace HomeMenu {

// Opened through the route table rather than as a page of its own.
inline const QString identityCenterId = QStringLiteral("identity-center");

// Both layouts list the same entries in this order; the drawer adds
// sign-out after them.
const QList<WideNavigationMenuItem> &items();
// The page an entry opens, created without arguments; null for the identity
// centre and for ids outside the menu.
QWidget *createPage(const QString &id);
// The route name the wide column gives the page it opens.
std::optional<QString> routeName(const QString &id);
// The entry whose page a route of this name shows, if any.
std::optional<QString> idOfRoute(const std::optional<QString> &routeName);

} // namespace HomeMenu
