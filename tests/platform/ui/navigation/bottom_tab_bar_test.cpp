/*
 * Puts a real BottomTabBar on screen and checks the icons, taps, badges and hover names it
 * presents for four tabs. One test sets the colours and the current index, reads the asset and
 * tint back from the icons, clicks two tabs and shows and hides a badge. The other rests the
 * pointer on tabs and waits for the tool tip. Both compare against the same list that built the
 * bar, so expected values are looked up by tab index.
 */
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/navigation/badge.h"
#include "platform/ui/navigation/bottom_tab_bar.h"

#include "support/fake_backend/wait_until.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

const QList<TabBarItem> tabs{
    {QStringLiteral("assets/icons/选中首页.svg"), QStringLiteral("assets/icons/未选中首页.svg"),
     QStringLiteral("首页")},
    {QStringLiteral("assets/icons/选中搜索.svg"), QStringLiteral("assets/icons/未选中搜索.svg"),
     QStringLiteral("发现")},
    {QStringLiteral("assets/icons/选中消息.svg"), QStringLiteral("assets/icons/未选中消息.svg"),
     QStringLiteral("消息")},
    {QStringLiteral("assets/icons/选中个人.svg"), QStringLiteral("assets/icons/未选中个人.svg"),
     QStringLiteral("我的")},
};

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

    QSignalSpy selectedSpy(&bar, &BottomTabBar::tabSelected);
    QTest::mouseClick(bar.tab(3), Qt::LeftButton);
    // Both taps must be reported, the one on tab 2 as well, although setCurrentIndex(2) chose that
    // tab earlier.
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

TEST(BottomTabBarTest, ThePointerRestingOnAnIconOnlyTabShowsItsName)
{
    BottomTabBar bar(tabs);
    bar.resize(400, 56);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    for (int i : {2, 0}) {
        const QPoint middle = bar.tab(i)->geometry().center();
        QTest::mouseMove(&bar, middle);               // where the pointer is
        QTest::mouseMove(bar.windowHandle(), middle); // the move the window sees
        // The tip for tab 2 may still be up when the pointer reaches tab 0, so visibility alone is
        // not enough: the text must match too.
        ASSERT_TRUE(testing_support::waitUntil([&] {
            return QToolTip::isVisible() && QToolTip::text() == tabs[i].name;
        })) << i
            << " shows " << QToolTip::text().toStdString();
    }
    // Tool tips belong to the application and not to the bar, so one left open could outlast this
    // test.
    QToolTip::hideText();
}

} // namespace
