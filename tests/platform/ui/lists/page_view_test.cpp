/*
 * Drives a paged view with synthetic mouse and key events and checks where it comes to rest, which
 * pages exist and which of two nested views reacts. Drags go through send(), which stamps each
 * event with a chosen time, and settle() then runs the page turn to its end, so no test waits for
 * an animation in real time. Pages supplies a builder and records its pages as they are created
 * and destroyed.
 */
#include "platform/ui/lists/page_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSet>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

// `at` is in the coordinates of `frame` (the target's own when null), which
// stays put on screen while the pages move.
void send(QWidget *target, QEvent::Type type, QPointF at, qint64 ms, QWidget *frame = nullptr)
{
    const QPointF global = (frame ? frame : target)->mapToGlobal(at);
    QMouseEvent event(type, target->mapFromGlobal(global), global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // The events are sent back to back, so the simulated time has to travel in the stamp for a
    // drag to have a speed.
    event.setTimestamp(ulong(ms));
    QApplication::sendEvent(target, &event);
}

void settle(PageView &pages)
{
    // Setting the time to the duration finishes a turn at once; the loop asks again until no
    // animation is running.
    while (QVariantAnimation *turn = pages.runningAnimation())
        turn->setCurrentTime(turn->duration());
}

// Pages that remember which of them exist.
struct Pages {
    QSet<int> alive;
    int built = 0;

    // The returned builder and the destroyed handlers hold this, so a Pages object must stay in
    // place and outlive its view; the tests declare it first.
    PageView::PageBuilder builder()
    {
        return [this](int index) {
            auto *page = new QWidget;
            ++built;
            alive.insert(index);
            QObject::connect(page, &QObject::destroyed, [this, index] { alive.remove(index); });
            return page;
        };
    }
};

TEST(PageViewTest, ADragSettlesOnTheNearestPageUnlessItWasFlicked)
{
    struct Case {
        const char *what;
        double moved;    // pixels to the left
        qint64 duration; // milliseconds, the pointer moving evenly
        // Distance over the 400 pixel width: 150 / 400 = 0.375. Past the first page the drag is
        // damped, so -200 gives -0.175 instead of -0.5.
        double position; // where the pages stand while held
        int settlesOn;
    };
    const Case cases[] = {
        {"short and slow springs back", 150, 1000, 0.375, 0},
        {"past half and slow turns", 250, 1000, 0.625, 1},
        {"short but quick turns", 60, 100, 0.15, 1},
        {"back past the first page springs back", -200, 1000, -0.175, 0},
    };
    for (const Case &c : cases) {
        Pages made;
        PageView pages(Qt::Horizontal);
        pages.resize(400, 300);
        pages.setPages(5, made.builder());
        send(&pages, QEvent::MouseButtonPress, {300, 100}, 0);
        // Ten even steps keep the speed constant: the flick case moves 6 pixels every 10 ms, the
        // first case 15 every 100 ms.
        for (int step = 1; step <= 10; ++step)
            send(&pages, QEvent::MouseMove, {300 - c.moved * step / 10, 100}, c.duration * step / 10);
        EXPECT_NEAR(pages.position(), c.position, 0.01) << c.what;
        send(&pages, QEvent::MouseButtonRelease, {300 - c.moved, 100}, c.duration);
        settle(pages);
        EXPECT_EQ(pages.currentPage(), c.settlesOn) << c.what;
        EXPECT_DOUBLE_EQ(pages.position(), c.settlesOn) << c.what;
    }
}

TEST(PageViewTest, OnlyThePagesNextToTheShownOneAreAlive)
{
    Pages made;
    PageView pages(Qt::Vertical);
    pages.resize(300, 500);
    pages.setPages(50, made.builder(), 10);
    EXPECT_EQ(made.alive, (QSet<int>{9, 10, 11}));
    pages.jumpToPage(30);
    QCoreApplication::processEvents();
    // Outside an event loop processEvents() does not deliver deletes posted by deleteLater(), so
    // they are flushed here before the living pages are compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(made.alive, (QSet<int>{29, 30, 31}));
    EXPECT_EQ(pages.pageWidget(30)->geometry(), pages.rect());
    EXPECT_EQ(pages.pageWidget(31)->geometry().top(), 500);
    // Three pages around 10 and three around 30; the jump builds none of those between.
    EXPECT_EQ(made.built, 6);
}

TEST(PageViewTest, ArrowsAlongTheDirectionTurnPagesOthersGoToTheParent)
{
    QWidget window;
    PageView outer(Qt::Vertical, &window);
    PageView *inner = nullptr;
    outer.resize(400, 400);
    outer.setPages(3, [&inner](int index) {
        auto *pictures = new PageView(Qt::Horizontal);
        pictures->setPages(4, [](int) { return new QWidget; });
        if (index == 0)
            inner = pictures;
        return pictures;
    });
    window.show();
    ASSERT_NE(inner, nullptr);
    QTest::keyClick(inner, Qt::Key_Right);
    settle(*inner);
    EXPECT_EQ(inner->currentPage(), 1);
    QTest::keyClick(inner, Qt::Key_Down); // not the inner view's direction: the posts move
    settle(outer);
    EXPECT_EQ(outer.currentPage(), 1);
    EXPECT_EQ(inner->currentPage(), 1);
}

TEST(PageViewTest, ADragAcrossTheInnerDirectionMovesTheOuterPages)
{
    PageView outer(Qt::Vertical);
    outer.resize(400, 400);
    PageView *inner = nullptr;
    outer.setPages(3, [&inner](int index) {
        auto *pictures = new PageView(Qt::Horizontal);
        pictures->setPages(4, [](int) { return new QWidget; });
        if (index == 0)
            inner = pictures;
        return pictures;
    });
    ASSERT_NE(inner, nullptr);
    // Positions are given in the outer view's frame, because inner itself moves up with the outer
    // page during the drag.
    send(inner, QEvent::MouseButtonPress, {200, 300}, 0, &outer);
    send(inner, QEvent::MouseMove, {205, 200}, 50, &outer);
    send(inner, QEvent::MouseMove, {205, 60}, 100, &outer);
    // The pointer went from y = 300 to 60, so the outer view stands at 240 / 400 = 0.6.
    EXPECT_NEAR(outer.position(), 0.6, 0.01);
    EXPECT_DOUBLE_EQ(inner->position(), 0.0);
    send(inner, QEvent::MouseButtonRelease, {205, 60}, 100, &outer);
    settle(outer);
    EXPECT_EQ(outer.currentPage(), 1);
}

} // namespace
