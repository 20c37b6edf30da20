/*
 * Shows a tall label in a scroll area under each theme and inspects the vertical scroll bar in two
 * ways: its geometry through the style, its colours through grabbed pixels. The mode and the look
 * are set before the widgets are built, and light is set again at the end.
 */
#include "app/app_look.h"
#include "config/theme_palette.h"
#include "config/theme_styles.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every scroll bar is thin and flat: no arrow buttons, no groove, and a handle
// of one plain colour (a gradient would shade it along its length).
TEST(AppLookTest, ScrollBarsAreThinAndFlatInBothThemes)
{
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        SCOPED_TRACE(mode == ThemeMode::Light ? "light" : "dark");
        AppColors::syncThemeMode(mode);
        installAppLook();
        QScrollArea area;
        auto *content = new QLabel(QStringLiteral("长内容"));
        // 3000 pixels of content in an area 400 high force a vertical scroll bar.
        content->setMinimumSize(200, 3000);
        area.setWidget(content);
        area.resize(300, 400);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        QScrollBar *bar = area.verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->width(), AppTheme::scrollBarWidth);

        QStyleOptionSlider option;
        // QScrollBar keeps its own option filling protected, so the option the style needs is
        // rebuilt here from public properties.
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        option.subControls = QStyle::SC_All;
        const QRect handle =
            bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        EXPECT_EQ(handle.top(), 0); // no arrow button above it
        const QImage drawn = bar->grab().toImage();
        const int middle = AppTheme::scrollBarWidth / 2;
        const QRgb handleColour = drawn.pixel(middle, handle.center().y());
        // Four pixels are left out at either end, so the shape of the handle's ends does not
        // count.
        for (int y = handle.top() + 4; y < handle.bottom() - 4; ++y)
            ASSERT_EQ(drawn.pixel(middle, y), handleColour) << y;
        // The area is not scrolled, so the handle is at the top and the groove lies below it.
        const QRgb below = drawn.pixel(middle, handle.bottom() + 20);
        EXPECT_NE(below, handleColour);
        EXPECT_EQ(below, drawn.pixel(middle, drawn.height() - 5)); // the groove is one plain colour too
    }
    AppColors::syncThemeMode(ThemeMode::Light);
    installAppLook();
}

} // namespace
