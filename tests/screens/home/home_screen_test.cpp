#include "fake_friend_online_source.h"
#include "models/conversation.h"
#include "platform/async/clock.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/floating_action_button.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/navigation/badge.h"
#include "platform/ui/navigation/bottom_tab_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/side_drawer.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/home/home_shell_providers.h"
#include "providers/notifications/notifications_notifier.h"
#include "screens/home/feed/feed_tab.h"
#include "screens/home/home_drawer.h"
#include "screens/home/home_screen.h"
#include "screens/home/home_tab_stack.h"
#include "screens/home/session_fixture.h"
#include "screens/home/wide_shell_scope.h"
#include "screens/messages/messages_tab.h"
#include "screens/profile/edit_profile_screen.h"
#include "screens/profile/settings/settings_screen.h"
#include "services/cache/data_layer.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"
#include "support/scripted_home_state.h"

#include "widgets/header/karvo_header_avatar.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

std::unique_ptr<PageRoute> homeLabelRoute(const RouteSettings &settings)
{
    return std::make_unique<PageRoute>(settings, [settings] { return new QLabel(settings.name.value_or(QString())); });
}

class HomeScreenTest : public ::testing::Test {
protected:
    HomeScreenTest()
    {
        window.resize(400, 800);
        navigator = new Navigator(homeLabelRoute, &window);
        navigator->setGeometry(window.rect());
        navigator->pushNamed(QStringLiteral("/login"));
    }

    HomeScreen *openHome(std::optional<int> initialTab = std::nullopt)
    {
        auto *home = new HomeScreen(container, dataLayer, friends.subscription(), initialTab);
        navigator->push(
            std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/home"), {}}, [home] { return home; }));
        window.show();
        QCoreApplication::processEvents();
        return home;
    }

    void setTab(int index) { container.readNotifier(currentTabIndexProvider).setState(index); }
    void setBarVisible(bool visible) { container.readNotifier(barVisibleProvider).setState(visible); }

    ManualClock clock;
    DataLayer dataLayer{clock};
    FakeFriendOnlineSource friends;
    std::shared_ptr<int> signOuts = std::make_shared<int>(0);
    std::shared_ptr<QJsonArray> serverList = std::make_shared<QJsonArray>();
    ProviderContainer container{testing_support::withScriptedConversations(session::overrides(signOuts), serverList)};
    QWidget window;
    Navigator *navigator;
};

TEST_F(HomeScreenTest, MessagesBadgeFollowsTheUnreadCount)
{
    HomeScreen *home = openHome();
    struct Case {
        int unread;
        QString shown;
    };
    for (const Case &c : {Case{0, QString()}, Case{1, QStringLiteral("1")}, Case{99, QStringLiteral("99")},
                          Case{100, QStringLiteral("99+")}, Case{0, QString()}}) {
        *serverList = {testing_support::conversationWithUnread(1, c.unread)};
        testing_support::await(container.readNotifier(conversationsProvider).loadConversations());
        QCoreApplication::processEvents();
        Badge *badge = home->bottomBar()->badge(2);
        EXPECT_EQ(badge->text(), c.shown) << c.unread;
        EXPECT_EQ(badge->isVisibleTo(home->bottomBar()), !c.shown.isEmpty()) << c.unread;
        for (int other : {0, 1, 3})
            EXPECT_TRUE(home->bottomBar()->badge(other)->text().isEmpty());
    }
}

// Known before the bar is laid out, and kept over the icon as the window resizes.
TEST_F(HomeScreenTest, MessagesBadgeSitsOnTheMessagesIconAtEveryNarrowWidth)
{
    *serverList = {testing_support::conversationWithUnread(1, 120)};
    await(container.readNotifier(conversationsProvider).loadConversations());
    HomeScreen *home = openHome();
    BottomTabBar *bar = home->bottomBar();
    const auto inBar = [bar](const QWidget *w) { return QRect(w->mapTo(bar, QPoint()), w->size()); };
    for (const QSize size : {QSize(400, 800), QSize(360, 640), QSize(600, 900)}) {
        window.resize(size);
        navigator->setGeometry(window.rect());
        QCoreApplication::processEvents();
        const QRect badge = inBar(bar->badge(2));
        const QRect icon = inBar(bar->icon(2));
        ASSERT_TRUE(bar->badge(2)->isVisible());
        EXPECT_EQ(bar->badge(2)->text(), QStringLiteral("99+"));
        EXPECT_TRUE(bar->rect().contains(badge)) << size.width() << ": the whole badge is on the bar";
        EXPECT_TRUE(badge.contains(icon.topRight())) << size.width() << ": over the icon's upper right corner";
    }
}

TEST_F(HomeScreenTest, TabsAreCreatedOnFirstShowAndKeptAfterwards)
{
    HomeScreen *home = openHome();
    QWidget *feed = home->tabStack()->tab(0);
    EXPECT_TRUE(qobject_cast<FeedTab *>(feed));
    for (int never : {1, 2, 3})
        EXPECT_EQ(home->tabStack()->tab(never), nullptr) << "tab " << never << " was never shown";

    QTest::mouseClick(home->bottomBar()->tab(2), Qt::LeftButton);
    EXPECT_EQ(container.read(currentTabIndexProvider), 2);
    EXPECT_TRUE(qobject_cast<MessagesTab *>(home->tabStack()->tab(2)));
    EXPECT_EQ(home->tabStack()->tab(1), nullptr);
    EXPECT_EQ(home->bottomBar()->icon(2)->asset(), QStringLiteral("assets/icons/选中消息.svg"));
    EXPECT_EQ(home->bottomBar()->icon(0)->asset(), QStringLiteral("assets/icons/未选中首页.svg"));

    QTest::mouseClick(home->bottomBar()->tab(0), Qt::LeftButton);
    EXPECT_EQ(home->tabStack()->tab(0), feed);
    EXPECT_TRUE(feed->isVisible());
    EXPECT_FALSE(home->tabStack()->tab(2)->isVisible());
}

TEST_F(HomeScreenTest, InitialTabIsWrittenWhileHomeKeepsTheCurrentOne)
{
    setTab(2);
    HomeScreen *kept = openHome();
    EXPECT_EQ(kept->currentIndex(), 2);
    EXPECT_EQ(container.read(currentTabIndexProvider), 2);

    HomeScreen *profile = openHome(3);
    EXPECT_EQ(container.read(currentTabIndexProvider), 3);
    EXPECT_EQ(profile->currentIndex(), 3);
}

TEST_F(HomeScreenTest, ComposeButtonExistsOnlyOnTheFeedTab)
{
    HomeScreen *home = openHome();
    EXPECT_TRUE(home->composeButton()->isVisible());
    setTab(1);
    EXPECT_FALSE(home->composeButton()->isVisible());
    setTab(0);
    ASSERT_TRUE(home->composeButton()->isVisible());

    QTest::mouseClick(home->composeButton(), Qt::LeftButton);
    EXPECT_EQ(navigator->depth(), 3);
    EXPECT_EQ(navigator->topRoute()->name(), std::nullopt);
}

TEST_F(HomeScreenTest, BarAndComposeSlideAwayWhileScrollingAndATabSwitchShowsTheNewTabsOwn)
{
    HomeScreen *home = openHome();
    const int barTop = home->bottomBar()->y();
    const int composeTop = home->composeButton()->y();

    setBarVisible(false);
    QVariantAnimation *motion = home->barMotion();
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
    EXPECT_EQ(motion->duration(), 250);
    motion->setCurrentTime(250);
    EXPECT_EQ(home->bottomBar()->y(), barTop + home->bottomBar()->height());
    EXPECT_EQ(home->composeButton()->y(), composeTop + 2 * FloatingActionButton::diameter);
    EXPECT_DOUBLE_EQ(home->composeButton()->opacity(), 0.0);

    // Each tab keeps the bars its own list left: the messages tab never hid
    // them; the feed, back on show, is still scrolled down.
    setTab(2);
    EXPECT_TRUE(container.read(barVisibleProvider));
    setBarVisible(false);
    setTab(0);
    EXPECT_FALSE(container.read(barVisibleProvider));
    motion->setCurrentTime(250);
    EXPECT_DOUBLE_EQ(home->barHiddenFraction(), 1.0);
    // The messages tab hid them too, but its empty list has nothing to scroll them back with.
    setTab(2);
    EXPECT_TRUE(container.read(barVisibleProvider));
    setTab(0);

    setBarVisible(true);
    home->barMotion()->setCurrentTime(250);
    EXPECT_EQ(home->bottomBar()->y(), barTop);
    EXPECT_EQ(home->composeButton()->y(), composeTop);
}

TEST_F(HomeScreenTest, WideLayoutDropsBarComposeAndDrawer)
{
    auto *scope = new WideShellScope(navigator, &window);
    scope->setGeometry(window.rect());
    HomeScreen *home = openHome();
    EXPECT_FALSE(home->isWide());

    scope->setWide(true);
    EXPECT_TRUE(home->isWide());
    EXPECT_FALSE(home->bottomBar()->isVisible());
    EXPECT_FALSE(home->composeButton()->isVisible());
    home->openDrawer();
    EXPECT_FALSE(home->drawer()->isOpen());

    setTab(3);
    EXPECT_TRUE(home->tabStack()->isTransitionRunning()) << "switching tabs cross-fades in the wide layout";

    scope->setWide(false);
    EXPECT_FALSE(home->tabStack()->isTransitionRunning());
    EXPECT_TRUE(home->bottomBar()->isVisible());
}

TEST_F(HomeScreenTest, TheFeedHeaderAvatarOpensTheDrawerOnlyInTheNarrowLayout)
{
    container.attachTo(&window); // the tab finds the state through its window
    auto *scope = new WideShellScope(navigator, &window);
    scope->setGeometry(window.rect());
    HomeScreen *home = openHome();
    auto *feed = qobject_cast<FeedTab *>(home->tabStack()->tab(0));
    ASSERT_NE(feed, nullptr);
    EXPECT_TRUE(feed->avatar()->isTappable());
    QTest::mouseClick(feed->avatar(), Qt::LeftButton);
    ASSERT_TRUE(home->drawer()->isOpen());
    home->drawer()->dismiss();
    ASSERT_TRUE(waitUntil([&] { return !home->drawer()->isOpen(); }));

    scope->setWide(true);
    EXPECT_FALSE(feed->avatar()->isTappable());
    QTest::mouseClick(feed->avatar(), Qt::LeftButton);
    EXPECT_FALSE(home->drawer()->isOpen());
}

TEST_F(HomeScreenTest, DrawerShowsTheUserAndUnreadFriendRequestsInFull)
{
    HomeScreen *home = openHome();
    HomeDrawer *drawer = home->drawerContent();
    EXPECT_EQ(drawer->nameLabel()->text(), QStringLiteral("用户"));
    EXPECT_EQ(drawer->handleLabel()->text(), QStringLiteral("@user"));

    session::signIn(container, session::user(5, QStringLiteral("lihua"), QStringLiteral("李华")));
    QCoreApplication::processEvents();
    EXPECT_EQ(drawer->nameLabel()->text(), QStringLiteral("李华"));
    EXPECT_EQ(drawer->handleLabel()->text(), QStringLiteral("@lihua"));

    EXPECT_FALSE(drawer->friendRequestBadge()->isVisibleTo(drawer)) << "no requests, no badge";
    drawer->showFriendRequests(120);
    EXPECT_EQ(drawer->friendRequestBadge()->text(), QStringLiteral("120"));
    drawer->showFriendRequests(0);
    EXPECT_FALSE(drawer->friendRequestBadge()->isVisibleTo(drawer));
}

TEST_F(HomeScreenTest, DrawerEntriesCloseTheDrawerAndOpenUnnamedPages)
{
    HomeScreen *home = openHome();
    home->openDrawer();
    ASSERT_TRUE(home->drawer()->isOpen());
    home->drawerContent()->entry(QStringLiteral("edit-profile"))->click();
    EXPECT_FALSE(home->drawer()->isOpen());
    EXPECT_TRUE(qobject_cast<EditProfileScreen *>(navigator->currentPage()));
    EXPECT_EQ(navigator->topRoute()->name(), std::nullopt);

    navigator->pop();
    home->openDrawer();
    home->drawerContent()->entry(QStringLiteral("identity-center"))->click();
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/identity-center"));
    EXPECT_FALSE(navigator->topRoute()->settings().arguments.isValid());

    navigator->pop();
    home->openDrawer();
    home->drawerContent()->entry(QStringLiteral("settings"))->click();
    EXPECT_TRUE(qobject_cast<SettingsScreen *>(navigator->currentPage()));

    navigator->pop();
    home->openDrawer();
    home->drawerContent()->entry(QStringLiteral("logout"))->click();
    EXPECT_FALSE(home->drawer()->isOpen());
    EXPECT_EQ(*signOuts, 1) << "signs out at once, without asking";
}

TEST_F(HomeScreenTest, AnnouncesFriendsFromTheFriendOnlineSourceWhileItLives)
{
    auto *host = new SnackBarHost(&window, clock);
    await(dataLayer.write(QStringLiteral("friend:list"),
                          QJsonArray{QJsonObject{{"id", 7}, {"username", "xiaoming"}, {"display_name", "小明"}}}));
    QPointer<HomeScreen> home = openHome();
    Q_EMIT friends.friendOnlineStream({{"user_id", 7}});
    ASSERT_TRUE(waitUntil([&] { return host->current() != nullptr; }));
    EXPECT_EQ(host->current()->text(), QStringLiteral("小明 上线了"));

    host->dismiss();
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return home.isNull();
    }));
    Q_EMIT friends.friendOnlineStream({{"user_id", 7}});
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(host->current(), nullptr) << "a closed home screen announces nobody";
}

} // namespace
