/*
 * Checks the shell that puts a navigation column beside the navigator when the window is wide, a
 * user is signed in and the page is not a public one. The fixture joins a provider container, a
 * route observer and a navigator to one shell; tests sign in, call go to reach a page, then act on
 * the column or the shell and read the navigator's stack, the tab index and the column. The
 * container holds the session, the tab and the conversations, and the observer tells the shell
 * which page is on top. Named routes are built as plain labels, so most tests need no real
 * screens. Two tests without the fixture cover a signed-out start and a shell that has no
 * navigator.
 */
#include "models/conversation.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/layout/max_width_column.h"
#include "platform/ui/navigation/badge.h"
#include "platform/ui/navigation/navigator.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/home/home_shell_providers.h"
#include "routes/app_routes.h"
#include "screens/comic/comic_my_events_page.h"
#include "screens/comic/comic_timeline_page.h"
#include "screens/community/community_list_screen.h"
#include "screens/friends/friend_requests_screen.h"
#include "screens/home/authenticated_shell.h"
#include "screens/home/home_menu.h"
#include "screens/home/session_fixture.h"
#include "screens/home/shell_route_observer.h"
#include "screens/home/wide_navigation_column.h"
#include "screens/home/wide_shell_scope.h"
#include "screens/post/create_post_screen.h"
#include "screens/profile/edit_profile_screen.h"
#include "screens/profile/settings/settings_screen.h"
#include "screens/topics/my_topics_screen.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"
#include "support/scripted_home_state.h"
#include "support/session_container.h"
#include "support/window_click.h"
#include "support/window_input.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// Each named route becomes a label that shows its name. A real screen found on the stack was
// therefore not built by this factory. The settings are copied into the builder, which may run
// after this call has returned.
std::unique_ptr<PageRoute> labelRoute(const RouteSettings &settings)
{
    return std::make_unique<PageRoute>(settings, [settings] { return new QLabel(settings.name.value_or(QString())); });
}

QStringList stackOf(const Navigator &navigator)
{
    QStringList names;
    for (const Route *route : navigator.routes())
        names << route->name().value_or(QStringLiteral("<none>"));
    return names;
}

// A signed-out shell in a 1200 x 800 window with an empty navigator. Each test signs in and opens
// its first page itself, which lets some of them look at the shell before either has happened.
class AuthenticatedShellTest : public ::testing::Test {
protected:
    AuthenticatedShellTest()
    {
        navigator = new Navigator(labelRoute);
        // The observer is attached before any route is pushed, so it knows the top page from the
        // first one on.
        navigator->addObserver(&routes);
        shell = std::make_unique<AuthenticatedShell>(container, navigator, routes);
        shell->resize(1200, 800);
        shell->show();
    }

    // Clears the stack and leaves the named page alone on it; a page opened next brings the depth
    // to 2. The events are run so that the shell's layout has caught up with the route before a
    // test looks at it.
    void go(const QString &name)
    {
        navigator->pushNamedAndRemoveUntil(name, {});
        QCoreApplication::processEvents();
    }

    // Called from the container's initialiser, so it may use only members declared above the
    // container: signOuts, auth and preferences.
    std::vector<ProviderOverride> offlineSession()
    {
        std::vector<ProviderOverride> all = session::overrides(signOuts);
        all.push_back(preferencesProvider.overrideWithValue(preferences));
        all.push_back(authServicesProvider.overrideWithValue(auth.services()));
        return all;
    }

    // May be called again while signed in or after a sign-out. The column is expected to show this
    // user as 李华 and @lihua.
    void signIn() { session::signIn(container, session::user(5, QStringLiteral("lihua"), QStringLiteral("李华"))); }

    // The order of these members matters: the container's overrides take the counter, the list,
    // the auth services and the preferences, and the preferences need the directory. The shell
    // comes last, so it is destroyed before the observer and the container it works with.
    std::shared_ptr<int> signOuts = std::make_shared<int>(0);
    // Stands for the conversations on the server. Tests change the list through the pointer and
    // then call loadConversations, since a change here alone does not reach the provider's state.
    std::shared_ptr<QJsonArray> serverList = std::make_shared<QJsonArray>();
    // Pages opened from the menu read the session notifier: it runs offline over a store of its own.
    QTemporaryDir dir;
    OfflineAuthServices auth;
    std::shared_ptr<PreferencesStore> preferences = testing_support::await(PreferencesStore::open(
        dir.filePath(QStringLiteral("prefs.json")), std::make_shared<FileSecretStore>(dir.filePath("secret"))));
    ProviderContainer container{testing_support::withScriptedConversations(offlineSession(), serverList)};
    ShellRouteObserver routes;
    Navigator *navigator;
    std::unique_ptr<AuthenticatedShell> shell;
};

// Each case starts from the state the one before it left, so the shell also has to switch between
// the two layouts in both directions, not just start in the right one.
TEST_F(AuthenticatedShellTest, WideOnlyForAWideWindowWithASessionOffThePublicRoutes)
{
    struct Case {
        const char *what;
        QSize size;
        bool signedIn;
        QString route;
        bool wide;
    };
    // Home in a wide window is the base case. The others change the route, the size or the
    // session, and a public page, a square or tall window or a missing session is each enough for
    // the narrow layout.
    const Case cases[] = {
        {"home in a wide window", {1200, 800}, true, QStringLiteral("/home"), true},
        {"login page", {1200, 800}, true, QStringLiteral("/login"), false},
        {"square window", {800, 800}, true, QStringLiteral("/home"), false},
        {"tall window", {400, 800}, true, QStringLiteral("/home"), false},
        {"no session", {1200, 800}, false, QStringLiteral("/home"), false},
        {"settings page", {1200, 800}, true, QStringLiteral("/settings"), true},
        {"splash", {1200, 800}, true, QStringLiteral("/"), false},
    };
    for (const Case &c : cases) {
        if (c.signedIn)
            signIn();
        else
            session::signOut(container);
        go(c.route);
        shell->resize(c.size);
        QCoreApplication::processEvents();
        EXPECT_EQ(shell->isWide(), c.wide) << c.what;
        // The column may be missing or merely hidden in the narrow layout; both count as not
        // shown.
        EXPECT_EQ(shell->column() != nullptr && shell->column()->isVisible(), c.wide) << c.what;
        EXPECT_EQ(WideShellScope::isWideOf(navigator->currentPage()), c.wide) << c.what;
        // In the wide layout the navigator gets what 225 px leave of the window, but at most 960:
        // at 1200 that is min(960, 975) = 960. In the narrow layout it fills the window, for
        // example 400 of 400.
        EXPECT_EQ(navigator->width(), c.wide ? std::min(960, c.size.width() - 225) : c.size.width()) << c.what;
    }
}

// A page without a name must not be taken for a public one, and a change of layout must move the
// navigator as it is instead of building its pages again.
TEST_F(AuthenticatedShellTest, PageWithoutANameKeepsTheWideLayoutAndTheNavigatorSurvivesLayoutChanges)
{
    signIn();
    go(QStringLiteral("/home"));
    ASSERT_TRUE(shell->isWide());
    // Kept to show after the resize that this very widget is still in use.
    QWidget *home = navigator->currentPage();
    shell->openCompose();
    QCoreApplication::processEvents();
    EXPECT_EQ(routes.currentRouteName(), std::nullopt);
    EXPECT_TRUE(shell->isWide());

    shell->resize(400, 800);
    // Read with no events run in between, so the layout has to change within the resize itself.
    EXPECT_FALSE(shell->isWide());
    EXPECT_EQ(navigator->routes().at(0)->name(), QStringLiteral("/home"));
    // Home and the compose page: both have outlived the change.
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(home->parentWidget(), navigator) << "the same pages in the narrow layout";
}

// Clicks menu entries from the home page and checks the page's class as well as its route name.
// Since labelRoute builds only labels, a matching class shows that the shell supplied the page
// itself.
TEST_F(AuthenticatedShellTest, MenuEntriesOpenTheirPagesWithoutAnimationUnderTheirNames)
{
    signIn();
    go(QStringLiteral("/home"));
    struct Case {
        QString id;
        QString routeName;
        // The casts give a pointer, which turns into true when the page has the expected class and
        // false when it is null.
        std::function<bool(QWidget *)> isPage;
    };
    const Case cases[] = {
        {QStringLiteral("edit-profile"), QStringLiteral("/edit-profile"),
         [](QWidget *p) { return qobject_cast<EditProfileScreen *>(p); }},
        {QStringLiteral("friend-requests"), QStringLiteral("/friend-requests"),
         [](QWidget *p) { return qobject_cast<FriendRequestsScreen *>(p); }},
        {QStringLiteral("topics"), QStringLiteral("/topics"),
         [](QWidget *p) { return qobject_cast<MyTopicsScreen *>(p); }},
        {QStringLiteral("communities"), QStringLiteral("/communities"),
         [](QWidget *p) { return qobject_cast<CommunityListScreen *>(p); }},
        {QStringLiteral("comic-timeline"), QStringLiteral("/comic/timeline"),
         [](QWidget *p) { return qobject_cast<ComicTimelinePage *>(p); }},
        {QStringLiteral("my-comics"), QStringLiteral("/comic/my-events"),
         [](QWidget *p) { return qobject_cast<ComicMyEventsPage *>(p); }},
        {QStringLiteral("settings"), QStringLiteral("/settings"),
         [](QWidget *p) { return qobject_cast<SettingsScreen *>(p); }},
    };
    for (const Case &c : cases) {
        shell->column()->menuEntry(c.id)->click();
        EXPECT_EQ(navigator->currentRouteName(), c.routeName) << c.id.toStdString();
        EXPECT_TRUE(c.isPage(navigator->currentPage())) << c.id.toStdString();
        // Checked right after the click, before a running transition could have had time to end.
        EXPECT_EQ(navigator->runningTransition(), nullptr) << c.id.toStdString();
        // Back to home, so that each entry starts from the same stack.
        navigator->pop();
    }

    shell->column()->menuEntry(QStringLiteral("identity-center"))->click();
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/identity-center"));
    // This entry is told apart by its route arguments. If the key were missing, value would give
    // an invalid variant, which does not equal true.
    EXPECT_EQ(navigator->topRoute()->settings().arguments.toMap().value(QStringLiteral("wideTransition")), true);
    navigator->pop();

    // An unknown id is ignored: the stack keeps its depth and nothing is thrown.
    const int depth = navigator->depth();
    shell->selectMenu(QStringLiteral("no-such-entry"));
    EXPECT_EQ(navigator->depth(), depth);
}

// Covers both ways back to the tabs: with home at the bottom of the stack the pages above it go,
// and without home the whole stack is replaced by it. In both cases the chosen tab has to be set
// too.
TEST_F(AuthenticatedShellTest, TabEntriesReturnToTheHomeScreenOrReplaceTheStackWithIt)
{
    signIn();
    go(QStringLiteral("/home"));
    navigator->pushNamed(QStringLiteral("/settings"));
    QCoreApplication::processEvents();
    shell->column()->tabEntry(2)->click();
    // Home was already at the bottom, so only the settings page had to go.
    EXPECT_EQ(stackOf(*navigator), QStringList{QStringLiteral("/home")});
    EXPECT_EQ(container.read(currentTabIndexProvider), 2);

    // go leaves settings alone on the stack, so there is no home to return to.
    go(QStringLiteral("/settings"));
    shell->column()->tabEntry(1)->click();
    EXPECT_EQ(stackOf(*navigator), QStringList{QStringLiteral("/home")}) << "the whole stack gave way to home";
    EXPECT_EQ(container.read(currentTabIndexProvider), 1);

    // 4 is not accepted as a tab, and the index keeps its former value of 1.
    shell->selectTab(4);
    EXPECT_EQ(container.read(currentTabIndexProvider), 1);

    QCoreApplication::processEvents();
    // The user's button acts like a tab entry and leads to the tab with index 3.
    shell->column()->findChild<QPushButton *>(QStringLiteral("wide_navigation_user"))->click();
    EXPECT_EQ(container.read(currentTabIndexProvider), 3);
}

// The column's entries are reached with Tab and opened with Enter, as with a click.
TEST_F(AuthenticatedShellTest, EnterOnAColumnEntryReachedWithTabOpensIt)
{
    signIn();
    go(QStringLiteral("/home"));
    // Keyboard focus works only in an active window; without this hasFocus would stay false and
    // the search with Tab would fail.
    shell->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get()));
    WideNavigationColumn *column = shell->column();
    // Presses Tab until the entry has the focus. The limit of 40 makes an entry that cannot be
    // reached fail the test instead of looping for ever.
    const auto tabTo = [&](QWidget *entry) {
        for (int i = 0; i < 40 && !entry->hasFocus(); ++i)
            testing_support::keyThroughWindow(shell.get(), Qt::Key_Tab);
        return entry->hasFocus();
    };

    ASSERT_TRUE(tabTo(column->tabEntry(1)));
    testing_support::keyThroughWindow(shell.get(), Qt::Key_Return);
    EXPECT_EQ(container.read(currentTabIndexProvider), 1);

    ASSERT_TRUE(tabTo(column->menuEntry(QStringLiteral("settings"))));
    // The keypad's Enter is a key of its own in Qt and comes with the keypad modifier, so it is
    // tried as well as Return.
    testing_support::keyThroughWindow(shell.get(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(stackOf(*navigator), (QStringList{QStringLiteral("/home"), QStringLiteral("/settings")}));
}

// A page opened from a menu page, and a page opened from that one, leave the
// menu's entry highlighted: 首页 is not where the user is. A page opened from
// the home screen leaves the current tab highlighted.
TEST_F(AuthenticatedShellTest, PagesOpenedFromAMenuPageKeepItsEntryHighlighted)
{
    signIn();
    go(QStringLiteral("/home"));
    shell->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get()));
    WideNavigationColumn *column = shell->column();
    const QString post = AppRoutes::postDetailId(3);
    // Waits for the observer's route name instead of reading it at once, because the change may
    // need events to run first.
    const auto onTop = [&](const QString &name) {
        return testing_support::waitUntil([&] { return routes.currentRouteName() == name; });
    };
    struct Case {
        QString menu;
        QString opened; // the page the menu page opens
    };
    const Case cases[] = {
        {QStringLiteral("communities"), QStringLiteral("/communities/7")},
        {QStringLiteral("settings"), AppRoutes::blockedUsers},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.menu.toStdString());
        testing_support::clickThroughWindow(column->menuEntry(c.menu));
        // Pushed straight on the navigator, as a page would do it, so the column learns of it from
        // the route alone and not from a click on an entry.
        navigator->pushNamed(c.opened);
        ASSERT_TRUE(onTop(c.opened));
        EXPECT_EQ(column->currentMenu(), c.menu);
        EXPECT_FALSE(column->tabEntry(0)->isChecked());

        // A second level: the highlight has to pass from page to page, not just from the menu page
        // to the one directly above it.
        navigator->pushNamed(post);
        ASSERT_TRUE(onTop(post));
        EXPECT_EQ(column->currentMenu(), c.menu);
        EXPECT_FALSE(column->tabEntry(0)->isChecked());

        // Going home drops the menu's highlight and clears the stack, which is also where the next
        // case starts.
        testing_support::clickThroughWindow(column->tabEntry(0));
        ASSERT_TRUE(onTop(AppRoutes::home));
        EXPECT_EQ(column->currentMenu(), std::nullopt);
        EXPECT_TRUE(column->tabEntry(0)->isChecked());
    }

    // The same post page as above, but opened from home with tab 1 chosen: now no menu entry may
    // be highlighted, so the result depends on where the page was opened from and not on its name.
    testing_support::clickThroughWindow(column->tabEntry(1));
    navigator->pushNamed(post);
    ASSERT_TRUE(onTop(post));
    EXPECT_EQ(column->currentMenu(), std::nullopt);
    EXPECT_TRUE(column->tabEntry(1)->isChecked()) << "the tab the page was opened from";
}

// Follows one column through changes of session, unread count, friend requests and tab, and
// expects each to show without the column being built again.
TEST_F(AuthenticatedShellTest, ColumnShowsTabsBadgesAndTheUser)
{
    signIn();
    go(QStringLiteral("/home"));
    WideNavigationColumn *column = shell->column();
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->userName()->text(), QStringLiteral("李华"));
    EXPECT_EQ(column->userHandle()->text(), QStringLiteral("@lihua"));
    session::signOut(container);
    // Without a session the column falls back to a general name and handle rather than keeping
    // those of the last user.
    EXPECT_EQ(column->userName()->text(), QStringLiteral("用户"));
    EXPECT_EQ(column->userHandle()->text(), QStringLiteral("@user"));
    signIn();

    // Counts above 99 are cut, so 150 shows as "99+"; 7 shows as it is, and 0 leaves the badge
    // without text.
    for (const auto &[unread, shown] :
         {std::pair{150, QStringLiteral("99+")}, std::pair{7, QStringLiteral("7")}, std::pair{0, QString()}}) {
        *serverList = {testing_support::conversationWithUnread(1, unread)};
        // The new list reaches the badge only through a load, and the events are run after it so
        // that the column can follow.
        testing_support::await(container.readNotifier(conversationsProvider).loadConversations());
        QCoreApplication::processEvents();
        EXPECT_EQ(column->tabBadge(2)->text(), shown) << unread;
    }
    // The same cut applies here, 120 becoming "99+". The loop goes through all menu items to make
    // sure that the count lands on one badge and leaves the others empty.
    column->setFriendRequestCount(120);
    for (const WideNavigationMenuItem &item : HomeMenu::items())
        EXPECT_EQ(column->menuBadge(item.id)->text(),
                  item.id == QStringLiteral("friend-requests") ? QStringLiteral("99+") : QString())
            << item.id.toStdString();

    // The tab is changed in the provider and not by a click, so this shows that the column follows
    // the shared state.
    container.readNotifier(currentTabIndexProvider).setState(2);
    EXPECT_EQ(column->currentIndex(), 2);
    EXPECT_TRUE(column->tabEntry(2)->isChecked());
    EXPECT_FALSE(column->tabEntry(0)->isChecked());
}

// Nothing before the wide layout needs the column; built then, it shows what the session holds at that moment.
TEST_F(AuthenticatedShellTest, ColumnIsBuiltWhenTheWideLayoutFirstAppliesAndShowsTheStateAtThatMoment)
{
    EXPECT_EQ(shell->column(), nullptr) << "signed out";
    signIn();
    go(QStringLiteral("/login"));
    EXPECT_EQ(shell->column(), nullptr) << "a public page";
    // Tab and unread count are set while there is no column. When it is built later no change will
    // follow to tell it of them, so it has to read the current values itself.
    container.readNotifier(currentTabIndexProvider).setState(2);
    *serverList = {testing_support::conversationWithUnread(1, 7)};
    testing_support::await(container.readNotifier(conversationsProvider).loadConversations());
    QCoreApplication::processEvents();

    go(QStringLiteral("/home"));
    WideNavigationColumn *column = shell->column();
    ASSERT_NE(column, nullptr);
    EXPECT_TRUE(column->isVisible());
    EXPECT_EQ(column->userName()->text(), QStringLiteral("李华"));
    EXPECT_TRUE(column->tabEntry(2)->isChecked());
    EXPECT_FALSE(column->tabEntry(0)->isChecked());
    EXPECT_EQ(column->tabBadge(2)->text(), QStringLiteral("7"));

    testing_support::clickOnWindow(column->tabEntry(1));
    EXPECT_EQ(container.read(currentTabIndexProvider), 1) << "its entries answer from the start";
}

// A laptop's 800 px: the column holds every entry from the first tab to "设置",
// the sign-out entry and the user, with no scroll bar of its own.
TEST_F(AuthenticatedShellTest, AtEightHundredPixelsTheColumnShowsEveryEntryWithoutAScrollBar)
{
    signIn();
    go(QStringLiteral("/home"));
    shell->resize(1280, 800);
    QCoreApplication::processEvents();
    ASSERT_TRUE(shell->isWide());
    WideNavigationColumn *column = shell->column();
    // The list of entries scrolls inside the column, while the sign-out, compose and user buttons
    // lie outside it; hence the two groups of checks below.
    auto *list = column->findChild<QScrollArea *>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(column->height(), 800);
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    // A hidden bar alone could still leave entries cut off; a maximum of 0 means that there is
    // nothing to scroll to.
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);

    // Moves the entry's rectangle into the coordinates of the outer widget and asks for all of it
    // to lie inside, so an entry cut by a single pixel fails.
    const auto shownWhole = [](QWidget *entry, QWidget *within) {
        return within->rect().contains(QRect(entry->mapTo(within, QPoint(0, 0)), entry->size()));
    };
    // The first and the last entry stand for the whole list: if both are fully in view, so are
    // those between them.
    for (QWidget *entry : {column->tabEntry(0), column->menuEntry(QStringLiteral("settings"))})
        EXPECT_TRUE(shownWhole(entry, list->viewport())) << entry->objectName().toStdString();
    for (const char *key : {"wide_navigation_logout", "wide_navigation_compose", "wide_navigation_user"}) {
        auto *entry = column->findChild<QPushButton *>(QLatin1String(key));
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(shownWhole(entry, column)) << key;
    }
}

// The counter goes up when the session's sign-out runs. Nothing here answers a dialog, so a
// question put to the user first would leave it at 0.
TEST_F(AuthenticatedShellTest, SignOutEntryEndsTheSessionWithoutAsking)
{
    signIn();
    go(QStringLiteral("/home"));
    shell->column()->findChild<QPushButton *>(QStringLiteral("wide_navigation_logout"))->click();
    EXPECT_EQ(*signOuts, 1);
}

// Notes the endpoint and answers with success and an empty object. The parameters are taken by
// value because a coroutine keeps its own copies of them, while references could outlive what they
// refer to.
QCoro::Task<RawApiResponse> recordRequest(std::shared_ptr<QStringList> requests, QString endpoint)
{
    *requests << endpoint;
    RawApiResponse response;
    response.success = true;
    response.data = QJsonObject{};
    co_return response;
}

// Every request a per-user state makes, by endpoint.
std::shared_ptr<QStringList> recordingRequests(std::vector<ProviderOverride> &overrides)
{
    // Adds its services to the given overrides, so it has to be called before the container is
    // built from them. The returned list is shared with the services and fills up as requests are
    // made.
    auto requests = std::make_shared<QStringList>();
    auto answer = [requests](const QString &endpoint) { return recordRequest(requests, endpoint); };
    ConversationsNotifier::Services conversations;
    conversations.getConversations = [answer] { return answer(QStringLiteral("/chat/sessions")); };
    NotificationsNotifier::Services notifications;
    // The int argument is dropped: whatever its value, the request is noted under the same
    // endpoint.
    notifications.getNotifications = [answer](int) { return answer(QStringLiteral("/notifications/")); };
    notifications.getUnreadCount = [answer] { return answer(QStringLiteral("/notifications/unread-count")); };
    overrides.push_back(conversationsServicesProvider.overrideWithValue(conversations));
    overrides.push_back(notificationsServicesProvider.overrideWithValue(notifications));
    return requests;
}

// Uses a container of its own, because the requests can be recorded only if their overrides are
// there from the start.
TEST(AuthenticatedShellSignedOut, RequestsNothingPerUserUntilSomeoneSignsIn)
{
    std::vector<ProviderOverride> overrides = session::overrides();
    const std::shared_ptr<QStringList> requests = recordingRequests(overrides);
    ProviderContainer container(overrides);
    ShellRouteObserver routes;
    auto *navigator = new Navigator(labelRoute);
    AuthenticatedShell shell(container, navigator, routes);
    shell.resize(1200, 800);
    shell.show();
    // A few turns of the event loop give queued start-up work the chance to run; an empty list
    // checked straight away would prove little.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(*requests, QStringList());

    session::signIn(container, session::user(5, QStringLiteral("lihua"), QStringLiteral("李华")));
    // Waits for this endpoint only, so other requests may come before or after it.
    EXPECT_TRUE(testing_support::waitUntil([&] { return requests->contains(QStringLiteral("/chat/sessions")); }))
        << "a session loads the unread count behind the messages badge";
}

// With a null navigator there is no stack to change, so the three calls must return without
// touching it, and the tab index stays at 0 even though tab 2 was asked for.
TEST(AuthenticatedShellWithoutNavigator, IgnoresTabMenuAndComposeRequests)
{
    ProviderContainer container(session::overrides());
    ShellRouteObserver routes;
    AuthenticatedShell shell(container, nullptr, routes);
    shell.selectTab(2);
    shell.selectMenu(QStringLiteral("settings"));
    shell.openCompose();
    EXPECT_EQ(container.read(currentTabIndexProvider), 0);
}

} // namespace
