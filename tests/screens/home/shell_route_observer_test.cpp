/*
 * Checks how a ShellRouteObserver turns a navigator's route changes into a current name, a public
 * flag and a home flag. The fixture attaches one observer to a navigator whose routes hold empty
 * widgets, so the tests make real pushes, pops and replacements and then read the observer. A new
 * name is applied on a later event loop turn, so a test has to run processEvents between
 * navigating and reading it. The closing test checks the static name rules on their own, with no
 * navigator.
 */
#include "platform/ui/navigation/navigator.h"
#include "screens/home/shell_route_observer.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<PageRoute> plainRoute(const RouteSettings &settings)
{
    return std::make_unique<PageRoute>(settings, [] { return new QWidget; });
}

// Settings without a name put a page on the stack that the observer reports as std::nullopt.
std::unique_ptr<PageRoute> unnamedRoute()
{
    return std::make_unique<PageRoute>(RouteSettings{}, [] { return new QWidget; });
}

class ShellRouteObserverTest : public ::testing::Test {
protected:
    ShellRouteObserverTest() { navigator.addObserver(&observer); }

    // Declared before the navigator, so it is destroyed after it and the pointer given to
    // addObserver outlives the navigator.
    ShellRouteObserver observer;
    Navigator navigator{plainRoute};
};

TEST_F(ShellRouteObserverTest, StartsOnThePublicRootRoute)
{
    EXPECT_EQ(observer.currentRouteName(), QStringLiteral("/"));
    EXPECT_TRUE(observer.isPublicRoute());
    EXPECT_FALSE(observer.hasHomeRoute());
}

TEST_F(ShellRouteObserverTest, AppliesOnlyTheLastNameOfABurstOnTheNextTurn)
{
    QSignalSpy changes(&observer, &ShellRouteObserver::currentRouteNameChanged);
    // Both pushes happen in one turn, so "/login" must be passed over: one signal in all, carrying
    // "/settings".
    navigator.pushNamed(QStringLiteral("/login"));
    navigator.pushNamed(QStringLiteral("/settings"));
    EXPECT_EQ(observer.currentRouteName(), QStringLiteral("/")) << "applied before the event loop ran";

    QCoreApplication::processEvents();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<std::optional<QString>>(), QStringLiteral("/settings"));
    EXPECT_EQ(observer.currentRouteName(), QStringLiteral("/settings"));
}

TEST_F(ShellRouteObserverTest, FollowsPushesPopsRemovalsAndReplacements)
{
    struct Step {
        const char *what;
        std::function<void(Navigator &)> act;
        std::optional<QString> name;
        bool isPublic;
        bool hasHome;
    };
    // The steps share one navigator, so each starts from the stack the step before left and their
    // order matters. Once "/settings" is replaced, the stack is home, unnamed, friends; the two
    // pops then give no name and "/home".
    const Step steps[] = {
        {"login", [](Navigator &n) { n.pushNamed(QStringLiteral("/login")); }, QStringLiteral("/login"), true, false},
        {"home replaces everything", [](Navigator &n) { n.pushNamedAndRemoveUntil(QStringLiteral("/home"), {}); },
         QStringLiteral("/home"), false, true},
        {"page without a name", [](Navigator &n) { n.push(unnamedRoute()); }, std::nullopt, false, true},
        {"settings over it", [](Navigator &n) { n.pushNamed(QStringLiteral("/settings")); },
         QStringLiteral("/settings"), false, true},
        {"replaced by friends", [](Navigator &n) { n.pushReplacementNamed(QStringLiteral("/friends")); },
         QStringLiteral("/friends"), false, true},
        {"pop back to the unnamed page", [](Navigator &n) { n.pop(); }, std::nullopt, false, true},
        {"pop to home", [](Navigator &n) { n.pop(); }, QStringLiteral("/home"), false, true},
        {"sign-out leaves login alone", [](Navigator &n) { n.pushNamedAndRemoveUntil(QStringLiteral("/login"), {}); },
         QStringLiteral("/login"), true, false},
    };
    for (const Step &step : steps) {
        step.act(navigator);
        QCoreApplication::processEvents();
        EXPECT_EQ(observer.currentRouteName(), step.name) << step.what;
        EXPECT_EQ(observer.isPublicRoute(), step.isPublic) << step.what;
        EXPECT_EQ(observer.hasHomeRoute(), step.hasHome) << step.what;
    }
}

TEST_F(ShellRouteObserverTest, ReadsNoRouteAfterItsNavigatorIsGone)
{
    {
        // The fixture's observer watches this second navigator too, which dies at the closing
        // brace together with its "/search" route. No events are processed before the check, so
        // the home flag has to be right without the deferred name update.
        Navigator gone(plainRoute);
        gone.addObserver(&observer);
        gone.pushNamed(QStringLiteral("/search"));
    }
    // Routes destroyed with their navigator are still remembered by name,
    // and reading them must not touch the destroyed routes.
    EXPECT_TRUE(observer.hasHomeRoute());
}

TEST(ShellRouteNames, PublicAndHomeSets)
{
    struct Case {
        std::optional<QString> name;
        bool isPublic;
        bool isHome;
    };
    // Names are matched whole, not by prefix: "/chat" is a home route while "/chat/7" is neither
    // home nor public.
    const Case cases[] = {
        {QStringLiteral("/"), true, false},
        {QStringLiteral("/login"), true, false},
        {QStringLiteral("/register"), true, false},
        {QStringLiteral("/home"), false, true},
        {QStringLiteral("/search"), false, true},
        {QStringLiteral("/chat"), false, true},
        {QStringLiteral("/profile"), false, true},
        {QStringLiteral("/chat/7"), false, false},
        {QStringLiteral("/forgot_password"), false, false},
        {QString(), false, false},
        {std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ShellRouteObserver::isPublicRouteName(c.name), c.isPublic)
            << c.name.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_EQ(ShellRouteObserver::isHomeRouteName(c.name), c.isHome)
            << c.name.value_or(QStringLiteral("<none>")).toStdString();
    }
}

} // namespace
