/*
 * Checks how pages enter and leave the navigator: a plain page swaps at once, while the post
 * composer slides up from below and sinks back. No test waits for real time: each takes the
 * running animation from the navigator and sets its clock by hand, then reads the page's position.
 * The fixture supplies a shown window with a home page already on the stack, so every test pushes
 * onto that. The last test checks the curve's arithmetic without any widgets.
 */
#include "platform/ui/navigation/navigator.h"
#include "routes/app_transitions.h"
#include "screens/post/create_post_screen.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<PageRoute> labelRoute(const RouteSettings &settings)
{
    return std::make_unique<PageRoute>(settings, [] { return new QLabel(QStringLiteral("page")); });
}

class AppTransitionsTest : public ::testing::Test {
protected:
    AppTransitionsTest()
    {
        // The 800 px height is the slide's full distance, so the expected y values below are
        // fractions of it.
        window.resize(400, 800);
        navigator = new Navigator(labelRoute, &window);
        navigator->setGeometry(0, 0, 400, 800);
        navigator->pushNamed(QStringLiteral("/home"));
        // A child widget reports itself visible only when its window is shown, so the visibility
        // checks depend on this call.
        window.show();
    }

    QWidget window;
    Navigator *navigator;
};

TEST_F(AppTransitionsTest, PlainPageIsInPlaceAtOnceAndGoneAtOnce)
{
    QPointer<QWidget> page = new QLabel(QStringLiteral("settings"));
    navigator->push(AppTransitions::none([page] { return page.data(); }, {QStringLiteral("/settings"), {}}));
    EXPECT_EQ(navigator->currentPage(), page);
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/settings"));
    EXPECT_EQ(navigator->runningTransition(), nullptr);
    EXPECT_TRUE(page->isVisible());

    navigator->pop();
    // The popped page may be already deleted or merely hidden; the QPointer turns null on
    // deletion, so both outcomes pass.
    EXPECT_FALSE(page && page->isVisible());
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/home"));
}

TEST_F(AppTransitionsTest, ComposerRisesFromBelowTheNavigatorAndSinksBack)
{
    QWidget *home = navigator->currentPage();
    auto result = AppTransitions::pushBottom(home);

    QPointer<CreatePostScreen> composer = navigator->findChild<CreatePostScreen *>();
    ASSERT_TRUE(composer);
    EXPECT_FALSE(navigator->topRoute()->name()) << "the composer's route has no name";
    EXPECT_FALSE(composer->communityId() || composer->communityName() || composer->quotedPost());
    QVariantAnimation *opening = navigator->runningTransition();
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->duration(), 320);
    EXPECT_EQ(composer->y(), 800) << "starts one navigator height below its place";
    EXPECT_TRUE(home->isVisible()) << "the page beneath shows while the composer rises";

    opening->setCurrentTime(160); // ease-out: 1 - 0.5^3 of the way after half the time
    // At half time 0.125 of the way is left: 800 * 0.125 = 100.
    EXPECT_EQ(composer->y(), 100);
    opening->setCurrentTime(320);
    EXPECT_EQ(composer->y(), 0);
    EXPECT_EQ(navigator->runningTransition(), nullptr);
    EXPECT_EQ(navigator->currentPage(), composer);

    navigator->pop(QStringLiteral("sent"));
    QVariantAnimation *closing = navigator->runningTransition();
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->duration(), 320);
    EXPECT_EQ(navigator->currentPage(), home);
    EXPECT_TRUE(composer->isVisible());
    closing->setCurrentTime(160); // the ease-in curve runs backwards: 7/8 of the way down after half the time
    EXPECT_EQ(composer->y(), 700);
    closing->setCurrentTime(320);
    EXPECT_EQ(navigator->runningTransition(), nullptr);
    // Deferred deletions are not carried out by the test body itself, so they are delivered by
    // hand before the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(composer) << "the composer is released once it has left";
    EXPECT_EQ(testing_support::await(std::move(result)).toString(), QStringLiteral("sent"));
}

TEST_F(AppTransitionsTest, NavigationDuringTheSlideFinishesItFirst)
{
    AppTransitions::pushBottom(navigator->currentPage());
    QPointer<CreatePostScreen> composer = navigator->findChild<CreatePostScreen *>();
    ASSERT_TRUE(navigator->runningTransition());

    navigator->pushNamed(QStringLiteral("/settings"));
    EXPECT_EQ(navigator->runningTransition(), nullptr);
    // Home, the composer and the settings page; finishing the slide early must not drop the
    // composer from the stack.
    ASSERT_EQ(navigator->depth(), 3);
    EXPECT_EQ(navigator->routes().at(1)->name(), std::nullopt);
    EXPECT_EQ(composer->pos(), QPoint(0, 0)) << "the composer was put in its place";
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/settings"));
}

TEST(ComposeSlide, FollowsTheCubicCurves)
{
    struct Case {
        double value;
        bool opening;
        double below;
    };
    // Opening leaves (1 - value)^3 below and closing leaves 1 - value^3, so 0.5 gives 0.125 and
    // 0.875. The value runs from 1 to 0 on closing, hence the reversed order of that row.
    const Case cases[] = {{0, true, 1},  {0.5, true, 0.125},  {1, true, 0},
                          {1, false, 0}, {0.5, false, 0.875}, {0, false, 1}};
    for (const Case &c : cases)
        EXPECT_NEAR(AppTransitions::composeSlideFraction(c.value, c.opening), c.below, 1e-9)
            << c.value << (c.opening ? " opening" : " closing");
}

} // namespace
