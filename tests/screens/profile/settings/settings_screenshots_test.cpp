/*
 * Walks through the settings pages at one theme and window size and saves a picture of each stop
 * for a person to look over. The fixture takes a Look as its parameter, applies the theme before
 * the base set-up and sizes the navigator after it. The test then opens one page after another on
 * that navigator, waits for data where a page loads some, and calls shoot(), which ends running
 * transitions before saving. Assertions cover loading, the opening and closing of sheets and
 * menus, and the saving itself, not the pixels.
 */
#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/ui/layout/responsive_layout.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "screens/profile/legal/open_source_screen.h"
#include "screens/profile/legal/privacy_policy_screen.h"
#include "screens/profile/settings/account_deletion_dialog.h"
#include "screens/profile/settings/background_permission_guide_screen.h"
#include "screens/profile/settings/change_password_dialog.h"
#include "screens/profile/settings/option_picker_sheet.h"
#include "screens/profile/settings/privacy_settings_page.h"
#include "screens/profile/settings/push_diagnostics_screen.h"
#include "screens/profile/settings/settings_fixture.h"
#include "screens/profile/settings/settings_screen.h"
#include "screens/profile/settings/settings_tile.h"
#include "support/fake_backend/wait_until.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

// The size goes to the navigator; its width also decides between sheet and menu in shootChoices()
// and becomes part of the file name.
struct Look {
    ThemeMode mode;
    QSize size;
};

// The settings pages, their sheet and dialogs in one look and size, for a
// look by eye (written below the screenshot folder, never compared).
class SettingsScreenshots : public SettingsFixture, public ::testing::WithParamInterface<Look> {
protected:
    void SetUp() override
    {
        // The theme is in place before the base set-up, so whatever that builds starts in this
        // look; the resize waits until the navigator is there.
        AppColors::syncThemeMode(GetParam().mode);
        installAppLook();
        SettingsFixture::SetUp();
        navigator->resize(GetParam().size);
    }

    void TearDown() override
    {
        SettingsFixture::TearDown();
        // The theme is shared by the whole process, so light is put back or a dark run would
        // colour the tests after it.
        AppColors::syncThemeMode(ThemeMode::Light);
        installAppLook();
    }

    // The choice sheet a row opens in a narrow window. A wide one offers the
    // choices as a menu next to the row instead, a window of its own.
    void shootChoices(QWidget *row, const QString &name)
    {
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(4, 10));
        if (ResponsiveLayout::isWide(navigator->size())) {
            ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
            QApplication::activePopupWidget()->close();
            ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
            return;
        }
        ASSERT_TRUE(waitUntil([this] { return openSheet() != nullptr; }));
        shoot(*navigator, name);
        // Waiting for the sheet to go keeps it out of the next picture, which is taken of the same
        // navigator.
        QTest::keyClick(BottomSheet::of(openSheet()), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([this] { return openSheet() == nullptr; }));
    }

    void settle()
    {
        // Moving a transition to its full duration ends it, and the loop then asks for the next
        // one still running.
        while (QVariantAnimation *transition = navigator->runningTransition())
            transition->setCurrentTime(transition->duration());
        QCoreApplication::processEvents();
    }

    void shoot(QWidget &widget, const QString &name, QSize size = {})
    {
        settle();
        // For the name "settings" in the dark look at 400 wide, the path becomes
        // settings/settings_dark_400.png.
        const QString look = GetParam().mode == ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark");
        EXPECT_FALSE(
            testing_support::saveScreenshot(
                widget, QStringLiteral("settings/%1_%2_%3.png").arg(name, look).arg(GetParam().size.width()), size)
                .isEmpty());
    }
};

TEST_P(SettingsScreenshots, Pages)
{
    auto *settings = open<SettingsScreen>(AppRoutes::settings);
    ASSERT_TRUE(waitUntil([settings] { return settings->settingsLoaded(); }));
    shoot(*navigator, "settings");
    // The scroll bar clamps the value to its maximum, so any number beyond the page's length lands
    // at the end.
    settings->findChild<QScrollArea *>()->verticalScrollBar()->setValue(100000);
    shoot(*navigator, "settings_end");

    shootChoices(settings->tile("外观模式"), "appearance_sheet");

    QTest::mouseClick(settings->tile("修改密码"), Qt::LeftButton, {}, QPoint(4, 10));
    auto *password = settings->findChild<ChangePasswordDialog *>();
    ASSERT_NE(password, nullptr);
    // At least 360 wide at the height the dialog asks for: a hint of 300x220 would be saved as
    // 360x220.
    shoot(*password, "password_dialog", password->sizeHint().expandedTo({360, 0}));
    password->reject();
    QTest::mouseClick(settings->tile("账号注销"), Qt::LeftButton, {}, QPoint(4, 10));
    auto *deletion = settings->findChild<AccountDeletionDialog *>();
    ASSERT_NE(deletion, nullptr);
    shoot(*deletion, "deletion_dialog", deletion->sizeHint().expandedTo({360, 0}));
    deletion->reject();

    auto *privacy = open<PrivacySettingsPage>();
    ASSERT_TRUE(waitUntil([privacy] { return privacy->bodyKind() == QLatin1String("list"); }));
    shoot(*navigator, "privacy");
    shootChoices(privacy->tile("谁可以向你发送好友请求"), "privacy_picker");

    open<PrivacyPolicyScreen>();
    shoot(*navigator, "privacy_policy");
    open<OpenSourceScreen>();
    shoot(*navigator, "open_source");

    auto *diagnostics = open<PushDiagnosticsScreen>();
    ASSERT_TRUE(waitUntil([diagnostics] { return !diagnostics->isLoading(); }));
    shoot(*navigator, "push_diagnostics");
    open<BackgroundPermissionGuideScreen>();
    shoot(*navigator, "background_guide");
}

// Look and width are both in the file names, so the four runs don't overwrite each other's
// pictures.
INSTANTIATE_TEST_SUITE_P(Looks, SettingsScreenshots,
                         ::testing::Values(Look{ThemeMode::Light, {400, 800}}, Look{ThemeMode::Dark, {400, 800}},
                                           Look{ThemeMode::Light, {1200, 800}}, Look{ThemeMode::Dark, {1200, 800}}));

} // namespace
