/*
 * Holds two fixed tables keyed by the same ids: items() says how the menu looks and destinations()
 * where each entry leads. createPage() and routeName() go from an id to its destination, and
 * idOfRoute() goes back from a route name to the id. Both tables are built on first use and stay
 * constant, so references and pointers into them remain valid.
 */
#include "screens/home/home_menu.h"

#include "routes/app_routes.h"
#include "screens/comic/comic_my_events_page.h"
#include "screens/comic/comic_timeline_page.h"
#include "screens/community/community_list_screen.h"
#include "screens/friends/friend_requests_screen.h"
#include "screens/profile/edit_profile_screen.h"
#include "screens/profile/settings/settings_screen.h"
#include "screens/topics/my_topics_screen.h"

#include <algorithm>
#include <functional>

namespace HomeMenu {

namespace {

struct Destination {
    QString id;
    QString routeName;
    // Empty when the entry has no page to create directly; createPage() then returns null although
    // the id is known.
    std::function<QWidget *()> create;
};

const QList<Destination> &destinations()
{
    // The ids have to match those in items(); a menu entry without a row here gets neither a page
    // nor a route name.
    static const QList<Destination> table{
        {QStringLiteral("edit-profile"), AppRoutes::editProfile, [] { return new EditProfileScreen; }},
        {QStringLiteral("friend-requests"), AppRoutes::friendRequests, [] { return new FriendRequestsScreen; }},
        {identityCenterId, AppRoutes::identityCenter, nullptr},
        {QStringLiteral("topics"), AppRoutes::myTopics, [] { return new MyTopicsScreen; }},
        {QStringLiteral("communities"), AppRoutes::communities, [] { return new CommunityListScreen; }},
        {QStringLiteral("comic-timeline"), AppRoutes::comicTimeline, [] { return new ComicTimelinePage; }},
        {QStringLiteral("my-comics"), AppRoutes::comicMyEvents, [] { return new ComicMyEventsPage; }},
        {QStringLiteral("settings"), AppRoutes::settings, [] { return new SettingsScreen; }},
    };
    return table;
}

const Destination *destinationOf(const QString &id)
{
    const auto &table = destinations();
    const auto found = std::find_if(table.begin(), table.end(), [&id](const Destination &d) { return d.id == id; });
    return found == table.end() ? nullptr : &*found;
}

QString icon(const char *name)
{
    // For example, "tag" becomes "assets/icons/tag.svg".
    return QStringLiteral("assets/icons/") + QLatin1String(name) + QStringLiteral(".svg");
}

} // namespace

const QList<WideNavigationMenuItem> &items()
{
    // The order matters: HomeDrawer takes the last item as settings. It also places its badge by
    // the friend-requests id, not by the flag at the end of each row.
    static const QList<WideNavigationMenuItem> menu{
        {QStringLiteral("edit-profile"), QStringLiteral("编辑个人资料"), icon("edit_outlined"), false},
        {QStringLiteral("friend-requests"), QStringLiteral("好友申请"), icon("person_add_outlined"), true},
        {identityCenterId, QStringLiteral("我的身份"), icon("verified_outlined"), false},
        {QStringLiteral("topics"), QStringLiteral("我的话题"), icon("tag"), false},
        {QStringLiteral("communities"), QStringLiteral("社群"), icon("groups_outlined"), false},
        {QStringLiteral("comic-timeline"), QStringLiteral("漫展时间线"), icon("event_outlined"), false},
        {QStringLiteral("my-comics"), QStringLiteral("我的漫展"), icon("bookmark_border"), false},
        {QStringLiteral("settings"), QStringLiteral("设置"), icon("settings_outlined"), false},
    };
    return menu;
}

QWidget *createPage(const QString &id)
{
    const Destination *destination = destinationOf(id);
    // Both tests are needed: an unknown id has no destination, and the identity centre has one
    // whose create is empty, which would throw if called. Each successful call makes a new page
    // that the caller has to own.
    return destination && destination->create ? destination->create() : nullptr;
}

std::optional<QString> routeName(const QString &id)
{
    const Destination *destination = destinationOf(id);
    // Unlike createPage(), this also answers for the identity centre.
    return destination ? std::optional<QString>(destination->routeName) : std::nullopt;
}

std::optional<QString> idOfRoute(const std::optional<QString> &routeName)
{
    if (!routeName)
        return std::nullopt;
    const auto &table = destinations();
    // If two entries shared a route name, the first in the table would win.
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&routeName](const Destination &d) { return d.routeName == *routeName; });
    return found == table.end() ? std::nullopt : std::optional<QString>(found->id);
}

} // namespace HomeMenu
