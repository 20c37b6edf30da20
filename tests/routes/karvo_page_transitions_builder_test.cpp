/*
 * Checks which pages slide under the application's transitions builder, depending on the page's
 * name, its arguments and whether the layout is wide. Routes are pushed and popped on a real
 * navigator placed inside the scope that holds the layout flag, and a slide is recognised by the
 * navigator having a running transition. Each slide is run to its end by setting its clock, so the
 * next navigation starts from a settled stack.
 */
#include "routes/app_transitions.h"
#include "routes/karvo_page_transitions_builder.h"
#include "routes/route_generator.h"

#include "platform/ui/navigation/navigator.h"
#include "screens/home/wide_shell_scope.h"
#include "support/recording_pages.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

// The application navigator as the root view sets it up: the route table, the
// transitions builder and a scope above it that says whether the layout is wide.
class PageTransitionsTest : public ::testing::Test {
protected:
    PageTransitionsTest()
    {
        navigator->setTransitionsBuilder(KarvoPageTransitionsBuilder::build);
        scope.resize(900, 600);
        scope.show();
        navigator->pushNamed(QStringLiteral("/"));
    }

    // Null means that the navigator moved the page without animation. An animation that exists is
    // jumped to its full duration, which finishes it before the caller navigates again.
    bool slides(QVariantAnimation *animation)
    {
        if (!animation)
            return false;
        animation->setCurrentTime(animation->duration());
        return true;
    }

    // Whether the page slides in on the push and out on the pop; the stack is as before afterwards.
    std::pair<bool, bool> slidesInAndOut(std::unique_ptr<PageRoute> route)
    {
        navigator->push(std::move(route));
        const bool in = slides(navigator->runningTransition());
        navigator->pop();
        const bool out = slides(navigator->runningTransition());
        return {in, out};
    }

    // The order of these members matters: the generator takes the pages, the navigator takes the
    // generator's factory, and the scope takes the navigator. The guard answers true throughout,
    // so guarded names build their own pages rather than login.
    RecordingPages pages;
    RouteGenerator generator{pages, [] { return true; }};
    Navigator *navigator = new Navigator(generator.factory());
    WideShellScope scope{navigator};
};

TEST_F(PageTransitionsTest, EntryAndHomePagesAlwaysSlideOtherPagesOnlyInTheNarrowLayout)
{
    struct Case {
        QString name;
        QVariant arguments;
        bool slidesWhenWide;
        bool slidesWhenNarrow;
    };
    // With this argument the identity page moves in neither layout, while the same name without it
    // still slides in the narrow one.
    const QVariantMap fromWideColumn{{QStringLiteral("wideTransition"), true}};
    // The columns are name, arguments, slides when wide and slides when narrow. Matching is by
    // whole name: "/chat" slides in the wide layout but "/chat/7" does not.
    const std::vector<Case> cases = {
        {"/", {}, true, true},
        {"/login", {}, true, true},
        {"/register", {}, true, true},
        {"/forgot_password", {}, true, true},
        {"/home", {}, true, true},
        {"/search", {}, true, true},
        {"/chat", {}, true, true},
        {"/profile", {}, true, true},
        {"/settings", {}, false, true},
        {"/notifications", {}, false, true},
        {"/privacy_policy", {}, false, true},
        {"/post/12", {}, false, true},
        {"/topics/x", {}, false, true},
        {"/communities/8", {}, false, true},
        {"/chat/7", {}, false, true},
        {"/identity-center", {}, false, true},
        {"/identity-center", fromWideColumn, false, false},
        {"/nowhere", {}, false, true},
    };
    for (const bool wide : {true, false}) {
        scope.setWide(wide);
        for (const Case &c : cases) {
            const bool expected = wide ? c.slidesWhenWide : c.slidesWhenNarrow;
            const auto [in, out] = slidesInAndOut(generator.generateRoute(RouteSettings{c.name, c.arguments}));
            EXPECT_EQ(in, expected) << c.name.toStdString() << (wide ? " wide" : " narrow");
            EXPECT_EQ(out, expected) << c.name.toStdString() << (wide ? " wide" : " narrow") << " pop";
            // Only the root page may remain; a page left behind would make the following cases run
            // on a different stack, so the test stops here.
            ASSERT_EQ(navigator->depth(), 1) << c.name.toStdString();
        }
    }
}

TEST_F(PageTransitionsTest, RoutesWithoutTransitionOfTheirOwnFollowTheLayoutAndPlainPagesNeverMove)
{
    const auto page = [] { return new QLabel(QStringLiteral("page")); };
    for (const bool wide : {true, false}) {
        scope.setWide(wide);
        // Without a name the page follows the layout alone, so the expected pair is false, false
        // when wide and true, true when narrow.
        EXPECT_EQ(slidesInAndOut(std::make_unique<PageRoute>(RouteSettings{}, page)), std::make_pair(!wide, !wide))
            << "an unnamed page pushed by a screen" << (wide ? " wide" : " narrow");
        // The name "/login" would slide in both layouts by the table above, which shows that the
        // route's own choice outranks its name.
        EXPECT_EQ(slidesInAndOut(AppTransitions::none(page, RouteSettings{QStringLiteral("/login"), {}})),
                  std::make_pair(false, false))
            << "a page that asks for no animation" << (wide ? " wide" : " narrow");
    }
}

TEST_F(PageTransitionsTest, LayoutIsAskedAgainWhenThePageLeaves)
{
    scope.setWide(true);
    navigator->pushNamed(QStringLiteral("/settings"));
    QPointer<QWidget> settings = navigator->currentPage();
    EXPECT_EQ(navigator->runningTransition(), nullptr);
    EXPECT_TRUE(settings->isVisible()) << "shown at once beside the wide column";

    // The page came in without a slide, so a pop that reused the decision made at the push would
    // find no transition here.
    scope.setWide(false);
    navigator->pop();
    ASSERT_NE(navigator->runningTransition(), nullptr) << "the window narrowed meanwhile: it slides out";
    // Setting the clock to the full duration ends the slide, after which the departed page can be
    // deleted by the deferred events below.
    navigator->runningTransition()->setCurrentTime(PageTransition::pageDuration.count());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(settings.isNull());
    EXPECT_EQ(RecordingPages::kindOf(navigator->currentPage()), "splash");
    EXPECT_TRUE(navigator->currentPage()->isVisible());
}

} // namespace
