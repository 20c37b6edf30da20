/*
 * Drives Navigator as a stack of routes and checks the stack, the page shown, the calls to
 * observers and the results that awaiting callers receive. Most tests build pages from route names
 * through labelRoute, where a page is a label showing its own name, so the text on screen tells
 * which route is current. The sliding tests move the running animation by hand and flush deferred
 * deletions, which makes positions and page lifetimes exact without waiting. The last parts cover
 * a key that follows the navigator's lifetime and the painting of a fade inside another fade.
 */
#include "platform/navigation/navigator_key.h"
#include "platform/navigation/navigator_observer.h"
#include "platform/ui/motion/fade_in.h"
#include "platform/ui/navigation/navigator.h"
#include "support/await_task.h"
#include "support/fault_messages.h"
#include "support/window_input.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

QString nameOf(const Route *route)
{
    return route ? route->name().value_or(QStringLiteral("<none>")) : QStringLiteral("null");
}

// Turns the callbacks into lines of the form "kind route other", so a whole history can be
// compared as one list. The other route is the previous one for push, pop and remove, and the old
// one for a replacement: "replace /privacy /settings" means that /privacy took the place of
// /settings.
class RecordingObserver : public NavigatorObserver {
public:
    void didPush(const Route &route, const Route *previous) override { add(u"push", &route, previous); }
    void didPop(const Route &route, const Route *previous) override { add(u"pop", &route, previous); }
    void didRemove(const Route &route, const Route *previous) override { add(u"remove", &route, previous); }
    void didReplace(const Route &newRoute, const Route &oldRoute) override { add(u"replace", &newRoute, &oldRoute); }

    QStringList calls;

private:
    void add(QStringView kind, const Route *route, const Route *other)
    {
        calls << kind.toString() + u' ' + nameOf(route) + u' ' + nameOf(other);
    }
};

// Every name starting with "/" becomes a page showing its name; others are unknown.
std::unique_ptr<PageRoute> labelRoute(const RouteSettings &settings)
{
    // The name is optional, so its presence is tested before it is read.
    if (!settings.name || !settings.name->startsWith(u'/'))
        return nullptr;
    const QString text = *settings.name;
    return std::make_unique<PageRoute>(settings, [text] { return new QLabel(text); });
}

// Names run from the bottom of the stack to the current route, in the order of routes().
QStringList stackOf(const Navigator &navigator)
{
    QStringList names;
    for (const Route *route : navigator.routes())
        names << nameOf(route);
    return names;
}

class NavigatorTest : public ::testing::Test {
protected:
    NavigatorTest()
    {
        // The observer hears the push of "/" as well; clearing its list afterwards lets the
        // expected calls start with the test's own changes.
        navigator.addObserver(&observer);
        navigator.pushNamed(QStringLiteral("/"));
        observer.calls.clear();
    }

    // Works only while the current page is a QLabel, as labelRoute makes it; for another widget
    // the cast gives null.
    QString shownText() const { return qobject_cast<QLabel *>(navigator.currentPage())->text(); }

    Navigator navigator{labelRoute};
    RecordingObserver observer;
};

TEST_F(NavigatorTest, StackAndObserverFollowEveryKindOfChange)
{
    navigator.pushNamed(QStringLiteral("/home"));
    navigator.pushNamed(QStringLiteral("/settings"));
    // The replacement takes the place of /settings alone, so the depth stays at three.
    navigator.pushReplacementNamed(QStringLiteral("/privacy"));
    EXPECT_EQ(stackOf(navigator), (QStringList{"/", "/home", "/privacy"}));
    EXPECT_EQ(shownText(), QStringLiteral("/privacy"));

    navigator.pushNamed(QStringLiteral("/a"));
    navigator.pushNamed(QStringLiteral("/b"));
    // Pops /b, /a and /privacy in turn and stops at the first route the predicate accepts, which
    // stays.
    navigator.popUntil(routeWithName(QStringLiteral("/home")));
    EXPECT_EQ(stackOf(navigator), (QStringList{"/", "/home"}));
    EXPECT_EQ(shownText(), QStringLiteral("/home"));

    // A predicate that accepts no route lets the whole old stack go, down to "/".
    navigator.pushNamedAndRemoveUntil(QStringLiteral("/login"), [](const Route &) { return false; });
    EXPECT_EQ(stackOf(navigator), (QStringList{"/login"}));
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/login"));

    // The last three lines fix an order: /login is pushed while /home is still there, then the old
    // routes are removed from the top down, with /login named as the other route. popUntil, in
    // contrast, reports pops, each with the route directly beneath.
    EXPECT_EQ(observer.calls, (QStringList{
                                  "push /home /",
                                  "push /settings /home",
                                  "replace /privacy /settings",
                                  "push /a /privacy",
                                  "push /b /a",
                                  "pop /b /a",
                                  "pop /a /privacy",
                                  "pop /privacy /home",
                                  "push /login /home",
                                  "remove /home /login",
                                  "remove / /login",
                              }));
}

TEST_F(NavigatorTest, PushAwaitsTheResultItsRouteEndsWith)
{
    // The task is kept and awaited only after the pop, since it cannot finish while its route is
    // on the stack.
    QCoro::Task<QVariant> picked = navigator.pushNamed(QStringLiteral("/picker"));
    EXPECT_TRUE(navigator.pop(42));
    EXPECT_EQ(testing_support::await(std::move(picked)).toInt(), 42);

    QCoro::Task<QVariant> replaced = navigator.pushNamed(QStringLiteral("/splash"));
    // The third argument is the result for the route being replaced, so the caller that pushed
    // /splash gets "done".
    navigator.pushReplacementNamed(QStringLiteral("/home"), {}, QStringLiteral("done"));
    EXPECT_EQ(testing_support::await(std::move(replaced)).toString(), QStringLiteral("done"));

    QCoro::Task<QVariant> removed = navigator.pushNamed(QStringLiteral("/detail"));
    navigator.pushNamed(QStringLiteral("/top"));
    // /detail lies covered under /top when both are popped. Its caller must still be released,
    // with an invalid QVariant because popUntil carries no result.
    navigator.popUntil(routeWithName(QStringLiteral("/home")));
    EXPECT_FALSE(testing_support::await(std::move(removed)).isValid());
}

TEST_F(NavigatorTest, RefusesToPopTheLastRouteAndIgnoresUnknownNames)
{
    // With a single route left, pop() answers false and leaves the stack as it is.
    EXPECT_FALSE(navigator.canPop());
    EXPECT_FALSE(navigator.pop());

    // labelRoute returns null for a name without a leading slash. The push then ends with an
    // invalid result, and neither the stack nor the observer sees a change.
    QCoro::Task<QVariant> unknown = navigator.pushNamed(QStringLiteral("no-such-route"));
    EXPECT_FALSE(testing_support::await(std::move(unknown)).isValid());
    EXPECT_EQ(stackOf(navigator), (QStringList{"/"}));
    EXPECT_TRUE(observer.calls.isEmpty());
}

TEST_F(NavigatorTest, CoveredPagesKeepTheirStateAndAPageMayPopItself)
{
    navigator.pushNamed(QStringLiteral("/list"));
    // A QPointer turns null when its widget is deleted, which lets the checks below tell a deleted
    // page from a hidden one.
    QPointer<QWidget> list = navigator.currentPage();
    list->setProperty("scroll", 300);

    auto route = std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/detail"), {}}, [] {
        auto *back = new QPushButton(QStringLiteral("返回"));
        // The page popped here is the very button whose clicked signal is being delivered, so it
        // has to survive until the handler returns.
        QObject::connect(back, &QPushButton::clicked, back, [back] { Navigator::of(back)->pop(); });
        return back;
    });
    navigator.push(std::move(route));
    QPointer<QWidget> detail = navigator.currentPage();
    QTest::mouseClick(detail, Qt::LeftButton);
    // Deferred deletions otherwise wait for the event loop, which does not run here; without this
    // line the popped page would still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(detail.isNull());
    // Asserted and not just expected, because the lines below dereference the pointer.
    ASSERT_FALSE(list.isNull());
    EXPECT_EQ(navigator.currentPage(), list.data());
    EXPECT_EQ(list->property("scroll").toInt(), 300);
}

// Every page slides in from the right and back out, whatever its route.
class SlidingNavigatorTest : public ::testing::Test {
protected:
    SlidingNavigatorTest()
    {
        navigator.setTransitionsBuilder(
            [](const PageRoute &, const QWidget *) { return PageTransition::slideFromRight(); });
        // The width is fixed before pages are pushed because the expected slide positions are
        // fractions of these 400 pixels.
        navigator.resize(400, 600);
        navigator.show();
        navigator.pushNamed(QStringLiteral("/"));
        root = navigator.currentPage();
    }

    QString shownText() const { return qobject_cast<QLabel *>(navigator.currentPage())->text(); }

    // Runs the transition under way to its end, as the animation clock would.
    void finishSlide()
    {
        // Setting the time to the full duration ends the animation within the call, so the
        // navigator's clean-up can be checked on the next line. A failed ASSERT returns from this
        // helper only, and the calling test goes on.
        QVariantAnimation *slide = navigator.runningTransition();
        ASSERT_NE(slide, nullptr);
        slide->setCurrentTime(slide->duration());
        EXPECT_EQ(navigator.runningTransition(), nullptr);
    }

    // The page widgets the navigator still holds once deferred deletions ran.
    QList<QWidget *> remainingPages()
    {
        // Pages that have left the stack may still be waiting for deletion and would be counted
        // without this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<QWidget *> pages;
        // Pages are direct children and labels; other children of the navigator are passed over.
        for (QWidget *child : navigator.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (qobject_cast<QLabel *>(child))
                pages.append(child);
        return pages;
    }

    Navigator navigator{labelRoute};
    QPointer<QWidget> root;
};

TEST_F(SlidingNavigatorTest, FirstPageAppearsAtOnceAndAPushedPageSlidesInAndOutFromTheRight)
{
    EXPECT_EQ(navigator.runningTransition(), nullptr) << "nothing beneath the first page to slide over";
    EXPECT_TRUE(root->isVisible());

    navigator.pushNamed(QStringLiteral("/detail"));
    QPointer<QWidget> detail = navigator.currentPage();
    EXPECT_EQ(shownText(), QStringLiteral("/detail")) << "the arriving page is current during its slide";
    QVariantAnimation *opening = navigator.runningTransition();
    ASSERT_NE(opening, nullptr);
    EXPECT_EQ(opening->duration(), 300);
    EXPECT_EQ(detail->pos(), QPoint(400, 0)) << "starts just beyond the right edge";
    opening->setCurrentTime(150); // ease-out cubic: 7/8 of the way after half the time
    // Of the 400 pixels to travel 350 are done, which leaves the page 50 from its place.
    EXPECT_EQ(detail->pos(), QPoint(50, 0));
    EXPECT_TRUE(root->isVisible()) << "the covered page shows while the new one slides over it";
    finishSlide();
    EXPECT_EQ(detail->geometry(), QRect(0, 0, 400, 600));
    EXPECT_FALSE(root->isVisible());

    navigator.pop();
    // The stack changes at once: the root is current again while the popped page is still sliding
    // away.
    EXPECT_EQ(navigator.currentPage(), root.data());
    EXPECT_TRUE(root->isVisible());
    QVariantAnimation *closing = navigator.runningTransition();
    ASSERT_NE(closing, nullptr);
    closing->setCurrentTime(150); // ease-in cubic backwards: 1/8 of the way out after half the time
    // The eased value is 0.5 cubed, or 1/8, so 50 of the page's 400 pixels are still showing.
    EXPECT_EQ(detail->pos(), QPoint(350, 0)) << "leaves towards the right edge";
    finishSlide();
    // The popped page lives until its slide has ended, and is deleted only then.
    EXPECT_EQ(remainingPages(), QList<QWidget *>{root.data()});
    EXPECT_TRUE(detail.isNull());
}

TEST_F(SlidingNavigatorTest, ReplacedAndRemovedPagesStayBeneathUntilTheNewPageHasArrived)
{
    navigator.pushNamed(QStringLiteral("/login"));
    finishSlide();
    QPointer<QWidget> login = navigator.currentPage();

    navigator.pushReplacementNamed(QStringLiteral("/home"));
    // The route /login has already left the stack here, although its widget stays as the backdrop
    // of the slide.
    EXPECT_EQ(stackOf(navigator), (QStringList{"/", "/home"}));
    EXPECT_EQ(shownText(), QStringLiteral("/home"));
    EXPECT_TRUE(login->isVisible()) << "the replaced page shows beneath the sliding one";
    finishSlide();
    // List equality depends on order, so the root must also come before the new page among the
    // navigator's children.
    EXPECT_EQ(remainingPages(), (QList<QWidget *>{root.data(), navigator.currentPage()}));
    EXPECT_TRUE(login.isNull());

    QPointer<QWidget> home = navigator.currentPage();
    // An empty predicate keeps no route, like one that always answers false.
    navigator.pushNamedAndRemoveUntil(QStringLiteral("/login"), {});
    EXPECT_EQ(stackOf(navigator), (QStringList{"/login"}));
    EXPECT_TRUE(home->isVisible()) << "the removed top page shows beneath the sliding one";
    finishSlide();
    EXPECT_EQ(remainingPages(), QList<QWidget *>{navigator.currentPage()});
    EXPECT_TRUE(home.isNull());
    EXPECT_TRUE(root.isNull());
    EXPECT_EQ(shownText(), QStringLiteral("/login"));
    EXPECT_TRUE(navigator.currentPage()->isVisible());
}

TEST_F(SlidingNavigatorTest, PoppingDuringTheSlideFinishesItFirst)
{
    navigator.pushNamed(QStringLiteral("/a"));
    // No slide is finished by hand between these four calls, so each change has to settle the
    // transition still under way. One slide, that of the last pop, is left for finishSlide().
    navigator.pushNamed(QStringLiteral("/b"));
    EXPECT_EQ(stackOf(navigator), (QStringList{"/", "/a", "/b"}));
    navigator.pop();
    navigator.pop();
    finishSlide();
    EXPECT_EQ(remainingPages(), QList<QWidget *>{root.data()});
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(root->geometry(), QRect(0, 0, 400, 600));
}

TEST(NavigatorKeyTest, ReachesTheNavigatorOnlyWhileItExists)
{
    // The key is declared outside the inner block so that it outlives the navigator and can be
    // asked again afterwards.
    NavigatorKey key;
    {
        Navigator navigator(labelRoute);
        navigator.attachKey(key);
        ASSERT_EQ(key.currentState(), static_cast<RouteNavigator *>(&navigator));
        key.currentState()->pushNamed(QStringLiteral("/home"));
        key.currentState()->pushNamed(QStringLiteral("/chat"));
        EXPECT_EQ(key.currentState()->currentRouteName(), QStringLiteral("/chat"));
        EXPECT_TRUE(key.currentState()->pop());
        // Two pushes and one pop leave /home alone on the stack.
        EXPECT_EQ(navigator.depth(), 1);
    }
    EXPECT_EQ(key.currentState(), nullptr);
}

// A window whose "/viewer" page fades in and out, as a picture viewer does,
// and holds a caption that fades in on its own when it opens.
class FadingPageWindow : public QWidget {
public:
    // The route factory captures this, and a viewer page writes to caption. The first push is
    // therefore left to the constructor body, when both members exist.
    FadingPageWindow()
        : navigator(new Navigator([this](const RouteSettings &settings) { return route(settings); }, this))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        resize(400, 600);
        navigator->pushNamed(QStringLiteral("/"));
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
    }

    std::unique_ptr<PageRoute> route(const RouteSettings &settings)
    {
        // Any other name, and a missing one, gives a plain label page without a transition of its
        // own.
        if (settings.name != QStringLiteral("/viewer"))
            return std::make_unique<PageRoute>(settings, [] { return new QLabel(QStringLiteral("/")); });
        auto route = std::make_unique<PageRoute>(settings, [this] {
            auto *page = new QWidget;
            auto *column = new QVBoxLayout(page);
            caption = new QLabel(QStringLiteral("漫展的照片"), page);
            column->addWidget(caption);
            return page;
        });
        // The fade is set on the route itself, so the navigator needs no transitions builder here.
        route->setTransition(PageTransition::fade());
        return route;
    }

    Navigator *navigator;
    // The caption is deleted together with its page, and the pointer then turns null instead of
    // dangling.
    QPointer<QLabel> caption;
};

// Moves an animation as its clock would; half way, the page and the caption are drawn half opaque.
void runTo(QAbstractAnimation *animation, double fraction)
{
    // A null animation is skipped. A fraction of 0.5 on the caption's 200 ms sets the time to 100,
    // and 1.0 ends the animation.
    if (animation)
        animation->setCurrentTime(qRound(animation->duration() * fraction));
}

// Qt cannot draw an effect inside another: a caption fading in on a page that
// fades as it comes or goes paints without a fault, whichever began first.
TEST(FadingPageTest, ACaptionFadingInOnAFadingPagePaintsWithoutAFault)
{
    for (const bool captionFirst : {true, false}) {
        SCOPED_TRACE(captionFirst ? "the caption fades in, then the back button closes the page"
                                  : "the caption fades in while the page arrives");
        FadingPageWindow window;
        window.navigator->pushNamed(QStringLiteral("/viewer"));
        // Lets the page finish arriving first, so that the caption begins its fade on a page at
        // rest.
        if (captionFirst)
            runTo(window.navigator->runningTransition(), 1.0);
        FaultMessages faults;
        fadeIn(window.caption, 200);
        // The caption's fade is looked up as a child of the label itself.
        runTo(window.caption->findChild<QPropertyAnimation *>(), 0.5);
        // Closing the page starts its fade out over the half-faded caption. In the other round the
        // fade in is still running, so no click is needed.
        if (captionFirst)
            testing_support::clickInWindow(&window, QPoint(200, 300), Qt::BackButton);
        ASSERT_NE(window.navigator->runningTransition(), nullptr) << "the page fades";
        runTo(window.navigator->runningTransition(), 0.5);
        // repaint() draws before it returns, so faults raised by painting are there to be checked
        // below.
        window.repaint();

        EXPECT_TRUE(faults.faults().isEmpty()) << faults.faults().join(QLatin1Char('\n')).toStdString();
        // Rules out that painting went well merely because the caption was gone or hidden.
        EXPECT_TRUE(window.caption && window.caption->isVisible());
    }
}

} // namespace
