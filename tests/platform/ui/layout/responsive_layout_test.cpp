/*
 * Checks the wide-or-not decision, which compares width with height, and the column that centres
 * its content under a maximum width.
 */
#include "platform/ui/layout/max_width_column.h"
#include "platform/ui/layout/responsive_layout.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

TEST(ResponsiveLayoutTest, WideOnlyWhenWiderThanTallAndContentIsCapped)
{
    EXPECT_TRUE(ResponsiveLayout::isWide({1200, 800}));
    EXPECT_FALSE(ResponsiveLayout::isWide({800, 800}));
    EXPECT_FALSE(ResponsiveLayout::isWide({600, 900}));

    MaxWidthColumn column(ResponsiveLayout::shellContentMaxWidth);
    auto *content = new QLabel;
    column.setContent(content);
    column.resize(1400, 700);
    column.show();
    // (1400 - 960) / 2 = 220 is left on each side; below, 700 is under the cap and is used whole.
    EXPECT_EQ(content->geometry(), QRect(220, 0, 960, 700));
    column.resize(700, 900);
    EXPECT_EQ(content->geometry(), QRect(0, 0, 700, 900));
}

} // namespace
