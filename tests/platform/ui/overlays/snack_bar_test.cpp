/*
 * Shows snack bars through a SnackBarHost and checks their lifetime, replacement, placement and
 * text. Time comes from a ManualClock advanced by hand, so durations are tested to the millisecond
 * without waiting. The last test takes the path of code that holds only a NavigatorKey.
 */
#include "platform/async/clock.h"
#include "platform/navigation/navigator_key.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

int liveSnackBars(const QWidget &window)
{
    // Bars that were dismissed but not yet deleted would be counted without this flush.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return int(window.findChildren<SnackBar *>().size());
}

class SnackBarTest : public ::testing::Test {
protected:
    SnackBarTest()
    {
        window.resize(400, 700);
        window.show();
    }

    QWidget window;
    // The window and the clock are declared before the host, which is built from both and is
    // destroyed before them.
    ManualClock clock;
    SnackBarHost host{&window, clock};
};

TEST_F(SnackBarTest, LeavesAfterItsDuration)
{
    struct Case {
        std::chrono::milliseconds duration;
    };
    for (Case c : {Case{SnackBarRequest::standardDuration}, Case{SnackBarRequest::quickDuration}}) {
        host.show({QStringLiteral("已保存"), Qt::green, c.duration});
        ASSERT_NE(host.current(), nullptr);
        EXPECT_TRUE(host.current()->isVisibleTo(&window));
        EXPECT_EQ(host.current()->background(), QColor(Qt::green));

        // One millisecond short of the duration the bar must still be there; the next millisecond
        // removes it.
        clock.advance(c.duration - 1ms);
        EXPECT_EQ(liveSnackBars(window), 1) << c.duration.count();
        clock.advance(1ms);
        EXPECT_EQ(host.current(), nullptr);
        EXPECT_EQ(liveSnackBars(window), 0) << c.duration.count();
    }
}

TEST_F(SnackBarTest, NewestReplacesTheOneOnScreenAndKeepsItsOwnTime)
{
    host.show({QStringLiteral("第一条")});
    clock.advance(3s);
    host.show({QStringLiteral("第二条")});
    EXPECT_EQ(liveSnackBars(window), 1);
    EXPECT_EQ(host.current()->text(), QStringLiteral("第二条"));

    // The second bar came at 3 s. It must survive the first one's end at 4 s and be gone at 7 s.
    clock.advance(1s); // the first one's end passes without effect
    ASSERT_NE(host.current(), nullptr);
    EXPECT_EQ(host.current()->text(), QStringLiteral("第二条"));
    clock.advance(3s);
    EXPECT_EQ(liveSnackBars(window), 0);
}

TEST_F(SnackBarTest, FloatsAtTheBottomInsideTheWindowAndShowsMarkupAsText)
{
    host.show({QStringLiteral("<b>张三</b> 上线了")});
    const QRect bar = host.current()->geometry();
    EXPECT_TRUE(window.rect().contains(bar));
    EXPECT_GT(bar.top(), window.height() / 2);
    // The tags come back unchanged, so a user's name cannot alter the formatting.
    EXPECT_EQ(host.current()->text(), QStringLiteral("<b>张三</b> 上线了"));

    // The bar on screen has to follow the new size without another call to show().
    window.resize(300, 500);
    EXPECT_TRUE(window.rect().contains(host.current()->geometry()));
}

TEST(SnackBarFromServices, GoesThroughTheNavigatorKey)
{
    QWidget window;
    // No route is pushed, so the factory can return null; only the window around the navigator
    // matters.
    auto *navigator = new Navigator([](const RouteSettings &) { return nullptr; }, &window);
    NavigatorKey key;
    navigator->attachKey(key);
    key.currentState()->showSnackBar({QStringLiteral("请先登录"), {}, SnackBarRequest::quickDuration});
    ASSERT_EQ(SnackBarHost::of(&window).current()->text(), QStringLiteral("请先登录"));
    // Looking the host up through of() must find the one already in use and not add a second.
    EXPECT_EQ(window.findChildren<SnackBarHost *>().size(), 1);
}

} // namespace
