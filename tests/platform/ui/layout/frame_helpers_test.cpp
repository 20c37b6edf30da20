/*
 * Checks widgets that frame a screen by driving them as a user would and reading back geometry,
 * icon state, signals and rendered pixels. Each test builds its own widgets, and the constant tab
 * list is all they share. Widgets are shown before they are checked, because Qt delays resize
 * events for hidden widgets and reports their children as not visible.
 */
#include "platform/ui/navigation/badge.h"
#include "platform/ui/navigation/bottom_tab_bar.h"
#include "platform/ui/layout/max_width_column.h"
#include "platform/ui/layout/responsive_layout.h"
#include "platform/ui/lists/shimmer.h"
#include "platform/ui/overlays/side_drawer.h"
#include "platform/ui/images/svg_icon_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QList<TabBarItem> tabs{
    {QStringLiteral("assets/icons/选中首页.svg"), QStringLiteral("assets/icons/未选中首页.svg")},
    {QStringLiteral("assets/icons/选中搜索.svg"), QStringLiteral("assets/icons/未选中搜索.svg")},
    {QStringLiteral("assets/icons/选中消息.svg"), QStringLiteral("assets/icons/未选中消息.svg")},
    {QStringLiteral("assets/icons/选中个人.svg"), QStringLiteral("assets/icons/未选中个人.svg")},
};

TEST(ResponsiveLayoutTest, WideOnlyWhenWiderThanTallAndContentIsCapped)
{
    EXPECT_TRUE(ResponsiveLayout::isWide({1200, 800}));
    // A square does not count as wide: the width has to exceed the height strictly.
    EXPECT_FALSE(ResponsiveLayout::isWide({800, 800}));
    EXPECT_FALSE(ResponsiveLayout::isWide({600, 900}));

    MaxWidthColumn column(ResponsiveLayout::shellContentMaxWidth);
    auto *content = new QLabel;
    column.setContent(content);
    column.resize(1400, 700);
    column.show();
    // The spare width is split evenly: (1400 - 960) / 2 = 220 on each side, while the height is
    // not capped.
    EXPECT_EQ(content->geometry(), QRect(220, 0, 960, 700));
    column.resize(700, 900);
    EXPECT_EQ(content->geometry(), QRect(0, 0, 700, 900));
}

TEST(BottomTabBarTest, ShowsTheCurrentTabSelectedAndReportsTaps)
{
    BottomTabBar bar(tabs);
    bar.resize(400, 56);
    bar.show();
    const QColor selected = QColor::fromRgba(0xFF1D9BF0);
    const QColor unselected(0x53, 0x64, 0x71, 153);
    bar.setColors(selected, unselected);
    bar.setCurrentIndex(2);
    for (int i = 0; i < bar.count(); ++i) {
        EXPECT_EQ(bar.icon(i)->asset(), i == 2 ? tabs[i].selectedAsset : tabs[i].unselectedAsset);
        EXPECT_EQ(bar.icon(i)->tint(), i == 2 ? selected : unselected);
    }

    // The spy is attached after setCurrentIndex(2), so it counts just what the clicks emit.
    QSignalSpy selectedSpy(&bar, &BottomTabBar::tabSelected);
    QTest::mouseClick(bar.tab(3), Qt::LeftButton);
    // setCurrentIndex(2) chose this tab earlier; its tap must be reported too, after the one on
    // tab 3.
    QTest::mouseClick(bar.tab(2), Qt::LeftButton);
    ASSERT_EQ(selectedSpy.count(), 2);
    EXPECT_EQ(selectedSpy.at(0).at(0).toInt(), 3);
    EXPECT_EQ(selectedSpy.at(1).at(0).toInt(), 2);

    bar.setBadgeText(2, QStringLiteral("99+"));
    EXPECT_TRUE(bar.badge(2)->isVisible());
    EXPECT_FALSE(bar.badge(1)->isVisible());
    bar.setBadgeText(2, QString());
    EXPECT_FALSE(bar.badge(2)->isVisible());
}

TEST(SideDrawerTest, ClosesOnAClickBesideItOrEscape)
{
    QWidget window;
    window.resize(400, 800);
    window.show();
    auto *drawer = new SideDrawer(&window, new QLabel(QStringLiteral("编辑个人资料")));
    QSignalSpy dismissed(drawer, &SideDrawer::dismissed);
    drawer->open();
    EXPECT_EQ(drawer->panel()->geometry(), QRect(0, 0, SideDrawer::defaultWidth, 800));

    // Both clicks are sent to the drawer widget itself, so it has to tell the panel from the area
    // beside it by position: x = 100 lies within defaultWidth, x = 350 outside.
    QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(100, 100)); // on the panel
    EXPECT_TRUE(drawer->isOpen());
    QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(350, 100));
    EXPECT_FALSE(drawer->isOpen());
    drawer->open();
    QTest::keyClick(drawer, Qt::Key_Escape);
    EXPECT_FALSE(drawer->isOpen());
    // One dismissal comes from the click at x = 350 and one from Escape; the panel click and the
    // calls to open() add none.
    EXPECT_EQ(dismissed.count(), 2);
}

TEST(ShimmerTest, TheBandSweepsBetweenTheTwoColours)
{
    struct Case {
        QColor base;
        QColor highlight;
    };
    for (const Case &c : {Case{QColor(0xE8, 0xEC, 0xEE), QColor(0xF9, 0xFA, 0xFB)},
                          Case{QColor(0x2A, 0x2D, 0x31), QColor(0x3A, 0x3E, 0x43)}}) {
        Shimmer shimmer;
        shimmer.setColors(c.base, c.highlight);
        auto *row = new QHBoxLayout(&shimmer);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new ShimmerShape(ShimmerShape::Form::Bar, 0, 20));
        shimmer.resize(400, 20);
        shimmer.show();
        EXPECT_TRUE(shimmer.isAnimating());

        shimmer.setPhase(0.5); // band centred on the area
        const QImage middle = shimmer.grab().toImage();
        // x = 200 is the middle of 400 and shows the pure highlight; x = 20 is far enough out to
        // keep the base colour.
        EXPECT_EQ(middle.pixelColor(200, 10).rgb(), c.highlight.rgb());
        EXPECT_EQ(middle.pixelColor(20, 10).rgb(), c.base.rgb());
        shimmer.setPhase(0.0); // band left of the area
        // The pixel that was highlighted at phase 0.5 falls back to the base colour, which shows
        // that the phase moves the band.
        EXPECT_EQ(shimmer.grab().toImage().pixelColor(200, 10).rgb(), c.base.rgb());
        shimmer.hide();
        EXPECT_FALSE(shimmer.isAnimating());
    }
}

} // namespace
