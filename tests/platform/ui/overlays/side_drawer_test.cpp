/*
 * Opens a SideDrawer over a window and checks that a click on its panel leaves it open, while a
 * click beside the panel or Escape closes it. The same drawer is opened twice, so closing must
 * leave it usable.
 */
#include "platform/ui/overlays/side_drawer.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(SideDrawerTest, ClosesOnAClickBesideItOrEscape)
{
    QWidget window;
    window.resize(400, 800);
    window.show();
    auto *drawer = new SideDrawer(&window, new QLabel(QStringLiteral("编辑个人资料")));
    QSignalSpy dismissed(drawer, &SideDrawer::dismissed);
    drawer->open();
    EXPECT_EQ(drawer->panel()->geometry(), QRect(0, 0, SideDrawer::defaultWidth, 800));

    QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(100, 100)); // on the panel
    EXPECT_TRUE(drawer->isOpen());
    QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(350, 100));
    EXPECT_FALSE(drawer->isOpen());
    drawer->open();
    QTest::keyClick(drawer, Qt::Key_Escape);
    EXPECT_FALSE(drawer->isOpen());
    // One signal for the click beside the panel and one for Escape.
    EXPECT_EQ(dismissed.count(), 2);
}

} // namespace
