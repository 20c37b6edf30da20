#include "screens/home/home_tab_stack.h"

#include <QLabel>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

class HomeTabStackTest : public ::testing::Test {
protected:
    HomeTabStackTest()
    {
        stack.resize(1000, 600);
        for (int i = 0; i < HomeTabStack::layerCount; ++i)
            stack.setTab(i, new QLabel(QString::number(i)));
        stack.show();
    }

    QList<int> visibleLayers() const
    {
        QList<int> shown;
        for (int i = 0; i < HomeTabStack::layerCount; ++i)
            if (stack.tab(i)->isVisible())
                shown << i;
        return shown;
    }

    HomeTabStack stack;
};

TEST_F(HomeTabStackTest, NarrowSwitchShowsOnlyTheNewTabAtOnceAndKeepsTheOthers)
{
    QWidget *feed = stack.tab(0);
    stack.setActiveIndex(2);
    EXPECT_FALSE(stack.isTransitionRunning());
    EXPECT_EQ(visibleLayers(), QList<int>{2});
    EXPECT_EQ(stack.tab(2)->geometry(), stack.rect());
    stack.setActiveIndex(0);
    EXPECT_EQ(stack.tab(0), feed) << "the same view comes back";
    EXPECT_EQ(visibleLayers(), QList<int>{0});
}

TEST_F(HomeTabStackTest, WideSwitchSlidesTheNewTabInFromTheSideItLiesOn)
{
    struct Case {
        int from;
        int to;
        int direction;
    };
    for (const Case &c : {Case{1, 3, 1}, Case{3, 0, -1}}) {
        stack.setAnimated(false);
        stack.setActiveIndex(c.from);
        stack.setAnimated(true);
        stack.setActiveIndex(c.to);
        ASSERT_TRUE(stack.isTransitionRunning());
        EXPECT_EQ(stack.direction(), c.direction);
        EXPECT_EQ(stack.transition()->duration(), 280);
        EXPECT_EQ(visibleLayers(), (QList<int>{std::min(c.from, c.to), std::max(c.from, c.to)}));
        EXPECT_FALSE(stack.takesInput());

        // At the start the incoming tab is transparent and 12 % of the width off to its side.
        EXPECT_DOUBLE_EQ(stack.layerOpacity(c.to), 0.0);
        EXPECT_EQ(stack.layerShift(c.to), c.direction * 120);
        EXPECT_DOUBLE_EQ(stack.layerOpacity(c.from), 1.0);
        EXPECT_EQ(stack.tab(c.to)->x(), c.direction * 120);

        // Half the time is 7/8 of the way on the ease-out curve.
        stack.transition()->setCurrentTime(140);
        EXPECT_DOUBLE_EQ(stack.layerOpacity(c.to), 0.875);
        EXPECT_EQ(stack.layerShift(c.to), c.direction * 15);
        EXPECT_DOUBLE_EQ(stack.layerOpacity(c.from), 0.125);
        EXPECT_EQ(stack.layerShift(c.from), -c.direction * 53);

        stack.transition()->setCurrentTime(280);
        EXPECT_FALSE(stack.isTransitionRunning());
        EXPECT_EQ(visibleLayers(), QList<int>{c.to});
        EXPECT_EQ(stack.tab(c.to)->pos(), QPoint(0, 0));
        EXPECT_EQ(stack.tab(c.to)->graphicsEffect(), nullptr);
        EXPECT_TRUE(stack.takesInput());
    }
}

TEST_F(HomeTabStackTest, ASwitchDuringATransitionRestartsItWithTheNewPair)
{
    stack.setAnimated(true);
    stack.setActiveIndex(1);
    stack.transition()->setCurrentTime(200);
    stack.setActiveIndex(3);
    ASSERT_TRUE(stack.isTransitionRunning());
    EXPECT_EQ(stack.previousIndex(), 1);
    EXPECT_EQ(stack.activeIndex(), 3);
    EXPECT_EQ(stack.transition()->currentTime(), 0);
    EXPECT_EQ(visibleLayers(), (QList<int>{1, 3}));

    stack.setActiveIndex(3); // the same index changes nothing
    EXPECT_EQ(stack.previousIndex(), 1);
}

TEST_F(HomeTabStackTest, AnEmptyLayerIsFilledOnceAndOutOfRangeIndexesAreIgnored)
{
    HomeTabStack empty;
    auto *first = new QLabel(QStringLiteral("first"));
    empty.setTab(1, first);
    auto second = std::make_unique<QLabel>(QStringLiteral("second"));
    empty.setTab(1, second.get());
    EXPECT_EQ(empty.tab(1), first);
    EXPECT_EQ(empty.tab(0), nullptr);
    empty.setActiveIndex(7);
    EXPECT_EQ(empty.activeIndex(), 0);
    EXPECT_EQ(empty.tab(-1), nullptr);
}

} // namespace
