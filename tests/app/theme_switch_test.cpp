/*
 * Checks which colours a theme mode and the platform's brightness lead to, and that a switch
 * reaches widgets that are already open. AppColors holds the chosen mode, and installAppLook
 * carries it over to the application's palette and style sheet. Both are shared by the whole
 * process, so the fixture puts the light look back after each test.
 */
#include "app/app_look.h"
#include "config/theme_palette.h"
#include "config/theme_styles.h"
#include "platform/ui/theme/application_theme.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// The mode goes in first: installAppLook takes no arguments and works from what AppColors holds by
// then.
void applyMode(ThemeMode mode, Brightness platform = Brightness::Light)
{
    AppColors::syncThemeMode(mode, platform);
    installAppLook();
}

class ThemeTest : public ::testing::Test {
protected:
    ~ThemeTest() override { applyMode(ThemeMode::Light); }
};

TEST_F(ThemeTest, ModeAndPlatformBrightnessPickThePalette)
{
    struct Case {
        ThemeMode mode;
        Brightness platform;
        bool dark;
        QRgb background;
        QRgb textSecondary;
    };
    // Light and Dark are each paired with the opposite platform brightness to show that they
    // ignore it; System is run with both and follows it.
    for (const Case &c : {Case{ThemeMode::Light, Brightness::Dark, false, 0xFFFFFFFF, 0xFF536471},
                          Case{ThemeMode::Dark, Brightness::Light, true, 0xFF000000, 0xFFB0B8C1},
                          Case{ThemeMode::System, Brightness::Dark, true, 0xFF000000, 0xFFB0B8C1},
                          Case{ThemeMode::System, Brightness::Light, false, 0xFFFFFFFF, 0xFF536471}}) {
        // The look is not installed here, since the expectations read AppColors directly.
        AppColors::syncThemeMode(c.mode, c.platform);
        EXPECT_EQ(AppColors::isDark(), c.dark);
        EXPECT_EQ(AppColors::background().rgba(), c.background);
        EXPECT_EQ(AppColors::textSecondary().rgba(), c.textSecondary);
    }
}

TEST_F(ThemeTest, SwitchingAtRunTimeRepaintsOpenWidgets)
{
    applyMode(ThemeMode::Light);
    // Created before the switch and never touched again, so its later colours can only come from
    // the application's look.
    QLabel existing(QStringLiteral("卡沃"));
    EXPECT_EQ(existing.palette().color(QPalette::Window).rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(existing.palette().color(QPalette::WindowText).rgba(), 0xFF0F1419u);

    applyMode(ThemeMode::Dark);
    EXPECT_EQ(existing.palette().color(QPalette::Window).rgba(), 0xFF000000u);
    EXPECT_EQ(existing.palette().color(QPalette::WindowText).rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(QLabel().palette().color(QPalette::Base).rgba(), 0xFF202327u);
    // The style sheet spells colours with the alpha first, here ff for opaque.
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("#ff1d9bf0")));
    EXPECT_EQ(AppTheme::appBarTheme().titleColor, QColor(Qt::white));

    applyMode(ThemeMode::Light);
    EXPECT_EQ(existing.palette().color(QPalette::Window).rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(AppTheme::dividerColor(), AppColors::borderLight());
}

// The client's dark look over a light platform: the platform's palette is
// still read as light, and the client's look is in place afterwards.
TEST_F(ThemeTest, PlatformPaletteIsReadThroughTheClientsLook)
{
    applyMode(ThemeMode::Dark);
    const QPalette installed = QApplication::palette();
    QLabel shown(QStringLiteral("卡沃"));

    EXPECT_FALSE(ApplicationTheme::platformPaletteIsDark()) << "the offscreen platform's palette is light";
    EXPECT_EQ(QApplication::palette(), installed);
    // Comparing palettes looks at their brushes, not at which of them were set explicitly, so the
    // mask is compared separately.
    EXPECT_EQ(QApplication::palette().resolveMask(), installed.resolveMask());
    EXPECT_EQ(shown.palette().color(QPalette::Window).rgba(), 0xFF000000u);
}

} // namespace
